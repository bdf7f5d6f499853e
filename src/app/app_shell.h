// The application shell: the process-wide state, the main window and the
// scoring threads, and the wiring of the window's events to the commands.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "capture/mirror_window.h"
#include "capture/receiver_source.h"
#include "commands/process_state.h"
#include "net/transfer_cancel.h"
#include "ocr/local_ocr.h"
#include "ocr/ocr_engine.h"
#include "services/endpoints.h"
#include "settings/settings.h"
#include "window/main_window.h"

namespace qa {

class ReceiverPicker;
class ScoringDispatcher;
class SearchHotkey;
class SingleInstance;

class AppShell : public QObject {
  Q_OBJECT

 public:
  // How long closing waits for scoring threads busy with a page request.
  static constexpr std::chrono::milliseconds kShutdownPatience{5000};

  // Creates the window (hidden) and fills the key boxes from the key file.
  AppShell(Endpoints endpoints, std::string keyFilePath);
  ~AppShell() override;

  // Settings that must be in place before the application object exists:
  // the window scaled as the desktop asks (its scale, fractional ones kept,
  // and no other), the web engine's sandbox off when running as root (it
  // refuses to start there), and the toolkit's Wayland platform in a
  // Wayland session.
  static void PrepareEnvironment();
  // The font every control uses, in logical pixels: it grows with the
  // desktop's scale as the controls do.
  static void ApplyApplicationFont();
  // The key file of this process: beside the executable, or in the user's
  // configuration folder for an installed copy (KeyFileLocation).
  static std::string DefaultKeyFilePath();

  // Answers the copies started later on this display: a plain start brings
  // this window to the front (as far as the desktop lets a program do so),
  // "quizassist --search" runs a search as a click on 按钮1 does. Once the
  // window closes they get no answer.
  void AnswerLaterCopies(SingleInstance& instance);

  MainWindow& Window() { return *window_; }
  ProcessState& State() { return state_; }
  // The settings read from the key file at start; written back at close.
  Settings& CurrentSettings() { return settings_; }
  ScoringDispatcher& Scoring() { return *scoring_; }
  // The receiver the last search copied (window 0: the whole screen).
  const ReceiverWindow& LastReceiver() const { return lastReceiver_; }
  // What the last search read, and which engine read it.
  const OcrReading& LastOcrReading() const { return lastOcr_; }
  // The local OCR engine, loading from the start unless the cloud is chosen.
  LocalOcr& LocalOcrEngine() { return *localOcr_; }
  // Whether "选择投屏窗口" waits for the click that picks the receiver.
  bool PickingReceiver() const;
  // Whether the search key is held on the X server (works from any window).
  bool HotkeyHeld() const;

  // False when closing gave up waiting for a scoring thread stuck in a page
  // request: the process should then end without running destructors
  // (std::quick_exit), since that thread may still use the window.
  bool ScoringStopped() const { return scoringStopped_; }

 signals:
  // A search begins (clicked, or its key pressed in or outside the window),
  // and it has ended: the rows are shown and their scoring started.
  void searchStarted();
  void searchFinished();

 private:
  void OnSearch();
  void OnAccessToken();
  void OnProductPage();
  void OnClosing();
  // Runs a command unless one is under way already (message boxes and event
  // pumping inside a command must not start another one).
  void RunCommand(const std::function<void()>& command);
  // Names the receiver under "选择投屏窗口" as the backend words it.
  void ShowReceiver();

  ProcessState state_;
  Settings settings_;
  Endpoints endpoints_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ScoringDispatcher> scoring_;
  std::unique_ptr<LocalOcr> localOcr_;
  OcrReading lastOcr_;
  // The receiver's backend, and choosing the receiver through it.
  std::unique_ptr<ReceiverSource> receiverSource_;
  std::unique_ptr<ReceiverPicker> receiverPicker_;
  std::unique_ptr<SearchHotkey> searchHotkey_;
  ReceiverWindow lastReceiver_;
  Bytes lastPicture_;  // the picture of the search under way, until it is shown
  bool commandRunning_ = false;
  // Ends the running command's requests when the window closes.
  TransferCancelToken commandTransfers_;
  bool scoringStopped_ = true;
};

}  // namespace qa
