// The local engine: a line recogniser (the neural one where it is installed,
// else Tesseract) on a thread of its own, started once and kept for the life
// of the program. Start() returns at once and the model loads meanwhile, so
// neither the window nor the first search waits for it unless the first
// search needs it before it is ready.
//
// Readings are handed to that thread one at a time (its engines are used only
// there). The caller waits the way it waits for a transfer: inside a
// TransferWaitScope the scope's hook keeps the window painting, and a
// cancelled TransferCancelScope ends the wait with a failed reading.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ocr/neural_recogniser.h"
#include "ocr/ocr_choices.h"
#include "ocr/ocr_engine.h"
#include "ocr/prepare_line_images.h"

namespace qa {

struct LocalOcrOptions {
  RecogniserChoice recogniser = RecogniserChoice::kAuto;
  // Holds chi_sim.traineddata; empty: TesseractReader's default, with a
  // second engine on another Chinese model where one is installed
  // (TesseractReader::SecondDataFolder).
  std::string tesseractFolder;
  // Holds the neural recogniser's files; empty: where they are installed
  // (NeuralRecogniser::InstalledFolder).
  std::string neuralFolder;
  LinePreparation preparation;
  NeuralOptions neural;
};

class LocalOcr : public OcrEngine {
 public:
  enum class State {
    kIdle,      // not started
    kStarting,  // loading the model
    kReady,
    kFailed,  // neither recogniser starts: Tesseract's language data is missing too
  };

  explicit LocalOcr(LocalOcrOptions options = {});
  ~LocalOcr() override;
  LocalOcr(const LocalOcr&) = delete;
  LocalOcr& operator=(const LocalOcr&) = delete;

  // Starts loading on the engine's thread; does nothing when started already.
  void Start();
  State CurrentState() const;
  // Waits (as Read does) until the engine is ready or failed; false when it
  // failed or the wait was cancelled.
  bool WaitUntilStarted();
  // Why the engine failed, for the player (GBK): what is missing and the
  // Debian package to install. Empty unless failed.
  Text FailureMessage() const;
  // The same the first time it is asked for, empty afterwards.
  Text FailureMessageOnce();

  // What reads the rows once started: kNeural or kTesseract (kAuto before).
  RecogniserChoice ReadsWith() const;

  // Starts the engine if needed, then reads the picture on its thread. The
  // first reading after the neural recogniser was wanted but could not
  // start carries a notice naming the file at fault and what to run.
  OcrReading Read(const Bytes& image) override;

 private:
  struct Job;
  void Run();

  const LocalOcrOptions options_;
  const std::string secondDataFolder_;  // empty: one Tesseract engine
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  RecogniserChoice readsWith_ = RecogniserChoice::kAuto;
  std::string failure_;  // UTF-8
  bool failureTold_ = false;
  Text neuralNotice_;  // GBK; emptied once told
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: runs as soon as it exists
};

}  // namespace qa
