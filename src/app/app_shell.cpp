#include "app/app_shell.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QTimer>
#include <thread>
#include <utility>

#include "app/key_file_location.h"
#include "app/receiver_backend.h"
#include "app/search_hotkey.h"
#include "app/single_instance.h"
#include "commands/access_token_command.h"
#include "commands/search_command.h"
#include "net/http_transport.h"
#include "net/transfer_cancel.h"
#include "net/transport_settings.h"
#include "scoring/scoring_dispatcher.h"
#include "settings/key_file.h"
#include "settings/settings.h"
#include "window/input_blocker.h"
#include "window/qstring_text.h"
#include "window/receiver_pick.h"

namespace qa {

namespace {

constexpr int kApplicationFontPixels = 12;

void WarmConnections(const Text& baseUrl, int count) {
  PrepareConnections(baseUrl, count);
}

// Lets the window's events run while waiting for another thread.
void RunEventsAWhile() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What the window's thread does while a command waits for its request: the
// window keeps painting and can be closed, but takes no clicks or keys, as a
// window that waits for its request should.
void RunEventsWithoutInput() {
  const InputBlocker blocked;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

AppShell::AppShell(Endpoints endpoints, std::string keyFilePath)
    : endpoints_(std::move(endpoints)), window_(std::make_unique<MainWindow>()) {
  if (!endpoints_.caFile.empty()) SetExtraTrustedCaFile(endpoints_.caFile);
  scoring_ = std::make_unique<ScoringDispatcher>(*window_, endpoints_, &FetchSearchPage,
                                                 PageFetching::kShared, &WarmConnections);
  connect(window_.get(), &MainWindow::searchRequested, this, &AppShell::OnSearch);
  connect(window_.get(), &MainWindow::accessTokenRequested, this, &AppShell::OnAccessToken);
  connect(window_.get(), &MainWindow::productPageRequested, this, &AppShell::OnProductPage);
  connect(window_.get(), &MainWindow::closing, this, &AppShell::OnClosing);

  // The window has been created: fill the key boxes from the key file.
  state_.keyFilePath = std::move(keyFilePath);
  const KeyFile keyFile(state_.keyFilePath);
  window_->SetText(EditBox::ApiKey, keyFile.Read(kApiKeySection, kApiKeyName));
  window_->SetText(EditBox::SecretKey, keyFile.Read(kSecretKeySection, kSecretKeyName));
  settings_ = ReadSettings(keyFile);

  // The local OCR engine loads on a thread of its own once the event loop
  // runs, unless the player reads with the cloud only; choosing it later
  // starts it then.
  LocalOcrOptions local;
  local.recogniser = settings_.recogniser;
  localOcr_ = std::make_unique<LocalOcr>(std::move(local));
  QTimer::singleShot(0, this, [this] {
    if (settings_.ocrEngine != OcrEngineChoice::kCloud) localOcr_->Start();
  });
  window_->ShowOcrEngine(settings_.ocrEngine);
  connect(window_.get(), &MainWindow::ocrEngineChosen, this, [this](OcrEngineChoice choice) {
    settings_.ocrEngine = choice;
    if (choice != OcrEngineChoice::kCloud) localOcr_->Start();
  });

  // The receiver: copied by the backend of this session (a screen cast
  // keeps its restore token in the settings), named in the window, chosen
  // by a click or in the desktop's chooser, kept in the settings.
  ScreenCastHooks cast;
  cast.restoreToken = settings_.castToken;
  cast.tokenChanged = [this](const std::string& token) { settings_.castToken = token; };
  cast.changed = [this] { ShowReceiver(); };
  receiverSource_ = MakeReceiverSource(std::move(cast));
  ShowReceiver();
  receiverPicker_ = std::make_unique<ReceiverPicker>(*receiverSource_, window_.get());
  connect(window_.get(), &MainWindow::receiverPickRequested, receiverPicker_.get(),
          &ReceiverPicker::Start);
  connect(receiverPicker_.get(), &ReceiverPicker::picked, this, [this](const std::string& name) {
    if (!name.empty()) settings_.mirrorWindow = name;
    ShowReceiver();
  });

  // The question frame where the player left it (the form's place when the
  // stored one does not fit).
  window_->SetCaptureRegion(settings_.frame);

  // The search key works inside the window always, and from every window
  // while it is held for the whole desktop. A press during a search is dropped
  // like a click (RunCommand).
  searchHotkey_ = std::make_unique<SearchHotkey>(settings_.hotkey, settings_.globalHotkey);
  window_->SetSearchKey(searchHotkey_->Key());
  connect(searchHotkey_.get(), &SearchHotkey::pressed, this, &AppShell::OnSearch);
  connect(searchHotkey_.get(), &SearchHotkey::notice, this,
          [this](const QString& line) { window_->AppendText(ToText(line)); });
}

AppShell::~AppShell() {
  if (scoringStopped_) scoringStopped_ = scoring_->Shutdown(RunEventsAWhile, kShutdownPatience);
  if (!scoringStopped_) {
    // A thread stuck in a request may still reach for these: never free them.
    (void)scoring_.release();
    (void)window_.release();
  }
}

void AppShell::PrepareEnvironment() {
  // The window is laid out in logical pixels and drawn at the desktop's
  // scale: on X11 the toolkit takes it from Xft.dpi (the desktop's font
  // resolution; the toolkit's X11 plugin ignores the X server's own DPI and
  // takes 96 without it), in a Wayland session from the output's scale.
  // A fractional scale the toolkit is given stays as it is (150 % on X11 is
  // 1.5, not rounded to 2).
  // The toolkit's own scale settings are left out, so that the desktop's
  // scale is the only one and fonts follow it once: QT_FONT_DPI in
  // particular replaces Xft.dpi on X11, which would leave the window at
  // 100 % with fonts at another size, and a screen factor on top of Xft.dpi
  // would scale twice.
  for (const char* name : {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR",
                           "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI",
                           "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"}) {
    qunsetenv(name);
  }
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // In a Wayland session the window is a Wayland client of its own: drawn
  // at the desktop's scale (a fractional one at the next whole scale, which
  // the compositor scales down: Qt 6.4 knows no fractional buffer scale),
  // where the session's X server would have the compositor stretch it as a
  // bitmap; and it works on desktops that run no X server at all. That X
  // server stays the fall-back when the toolkit's Wayland plugin is not
  // installed.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
  }
}

void AppShell::ApplyApplicationFont() {
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(kApplicationFontPixels);
  QApplication::setFont(font);
}

std::string AppShell::DefaultKeyFilePath() {
  return KeyFileLocation(ThisProcessKeyFilePlace(),
                         [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; });
}

void AppShell::RunCommand(const std::function<void()>& command) {
  if (commandRunning_) return;
  commandRunning_ = true;
  commandTransfers_ = TransferCancelToken();
  {
    const TransferCancelScope cancel(commandTransfers_);
    const TransferWaitScope wait(&RunEventsWithoutInput);
    command();
  }
  commandRunning_ = false;
}

void AppShell::OnSearch() {
  RunCommand([this] {
    SearchCommandContext context{*window_, state_, endpoints_, *scoring_};
    // The receiver the settings name (or a known one), copied by the
    // session's backend; what kept it from giving a picture goes into
    // 识别编辑框, which the search has just emptied.
    context.findMirrorWindow = [this] {
      ReceiverShot shot = receiverSource_->Shoot(settings_.mirrorWindow);
      lastReceiver_ = std::move(shot.receiver);
      lastPicture_ = std::move(shot.picture);
      if (!shot.problem.empty()) {
        window_->AppendText(ToText(QString::fromStdString(shot.problem + "\r\n")));
      }
      return lastReceiver_.window;
    };
    context.screenshotWindow = [this](WindowHandle) { return std::exchange(lastPicture_, {}); };
    context.ocr = {settings_.ocrEngine, localOcr_.get()};
    emit searchStarted();
    lastOcr_ = SearchCommand(context);
    emit searchFinished();
  });
}

void AppShell::AnswerLaterCopies(SingleInstance& instance) {
  connect(&instance, &SingleInstance::showRequested, this, [this](const QString& token) {
    // On Wayland only a token the desktop handed the later copy lets a
    // window come to the front; the toolkit takes it from the environment.
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
  });
  // Queued: the later copy has its answer and ends while the search runs.
  connect(&instance, &SingleInstance::searchRequested, this, &AppShell::OnSearch,
          Qt::QueuedConnection);
  connect(window_.get(), &MainWindow::closing, &instance, &SingleInstance::StopAnswering);
}

void AppShell::ShowReceiver() {
  window_->ShowReceiverLabel(receiverSource_->Label(settings_.mirrorWindow));
}

bool AppShell::HotkeyHeld() const {
  return searchHotkey_ && searchHotkey_->Held();
}

bool AppShell::PickingReceiver() const {
  return receiverPicker_->Running();
}

void AppShell::OnAccessToken() {
  RunCommand([this] { AccessTokenCommand(*window_, state_, endpoints_, &WarmConnections); });
}

void AppShell::OnProductPage() {
  window_->OpenInBrowser(endpoints_.productPage);
}

void AppShell::OnClosing() {
  // Save the key boxes as they stand, and the settings, in one replacement
  // of the file; a failed write goes unreported.
  const KeyFile keyFile(state_.keyFilePath);
  std::vector<KeyFileValue> values = {
      {std::string(kApiKeySection), std::string(kApiKeyName), window_->GetText(EditBox::ApiKey)},
      {std::string(kSecretKeySection), std::string(kSecretKeyName),
       window_->GetText(EditBox::SecretKey)}};
  settings_.frame = window_->GetCaptureRegion();
  for (KeyFileValue& value : SettingsToWrite(keyFile, settings_)) {
    values.push_back(std::move(value));
  }
  // The user's configuration folder may not exist yet.
  MakeKeyFileFolder(state_.keyFilePath);
  keyFile.Write(values);
  // A command waiting for its request (the window closed from inside it)
  // gets its empty answer at once and ends quietly: the closed window shows
  // no more messages.
  commandTransfers_.Cancel();
  window_->hide();
  searchHotkey_.reset();  // the key goes back to the other programs
  scoringStopped_ = scoring_->Shutdown(RunEventsAWhile, kShutdownPatience);
}

}  // namespace qa
