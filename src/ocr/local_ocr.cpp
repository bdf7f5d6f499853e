/*
 * Runs a line recogniser on one worker thread and hands pictures to it as jobs. Start creates the
 * thread, which chooses and starts the recogniser, publishes the outcome in state_, then serves
 * jobs_ in order. Read queues a shared Job and waits on changed_ until the worker marks it done.
 * Every field the threads share, each job's included, is touched only under mutex_, and each
 * change is announced with notify_all.
 */
#include "ocr/local_ocr.h"

#include <chrono>

#include "encoding/codepage.h"
#include "net/transfer_cancel.h"
#include "ocr/tesseract_recogniser.h"

namespace qa {

struct LocalOcr::Job {
  Bytes image;
  // Set by the worker under mutex_ once reading is filled; the shared_ptr keeps the job alive for
  // the worker after a cancelled caller has gone.
  bool done = false;
  OcrReading reading;
};

namespace {

Text ToGbk(std::string_view utf8) {
  return Utf16ToGbk(Utf8ToUtf16(utf8));
}

LocalOcrOptions WithFolders(LocalOcrOptions options) {
  if (options.tesseractFolder.empty())
    options.tesseractFolder = TesseractReader::DefaultDataFolder();
  return options;
}

}  // namespace

// options_ is declared before secondDataFolder_, so it is filled first. The test reads the
// caller's options, so a second folder is sought only when the default folder was chosen.
LocalOcr::LocalOcr(LocalOcrOptions options)
    : options_(WithFolders(options)),
      secondDataFolder_(options.tesseractFolder.empty()
                            ? TesseractReader::SecondDataFolder(options_.tesseractFolder)
                            : std::string()) {}

LocalOcr::~LocalOcr() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot miss it between its check and its wait.
    stopping_ = true;
  }
  changed_.notify_all();
  // Join waits for the reading in progress; queued jobs are left undone.
  if (thread_.joinable()) thread_.join();
}

void LocalOcr::Start() {
  std::lock_guard lock(mutex_);
  // Only the first call starts a thread; later calls, even after a failure, change nothing.
  if (state_ != State::kIdle) return;
  state_ = State::kStarting;
  // The thread is created under the lock, so Run's first lock waits until state_ reads kStarting.
  thread_ = std::thread([this] { Run(); });
}

LocalOcr::State LocalOcr::CurrentState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool LocalOcr::WaitUntilStarted() {
  Start();
  std::unique_lock lock(mutex_);
  WaitAsForATransfer(lock, changed_, [this] { return state_ != State::kStarting; });
  return state_ == State::kReady;
}

Text LocalOcr::FailureMessage() const {
  std::lock_guard lock(mutex_);
  if (state_ != State::kFailed) return {};
  const std::string message = "本地识别引擎无法启动（" + failure_ +
                              "）。请安装中文识别数据：sudo apt-get install " +
                              std::string(kChineseDataPackage);
  return ToGbk(message);
}

Text LocalOcr::FailureMessageOnce() {
  // Called before taking the lock, because FailureMessage locks mutex_ itself and std::mutex is
  // not recursive.
  Text message = FailureMessage();
  std::lock_guard lock(mutex_);
  if (failureTold_) return {};
  // Marked as told only when there was a message, so asking before a failure does not use it up.
  if (!message.empty()) failureTold_ = true;
  return message;
}

RecogniserChoice LocalOcr::ReadsWith() const {
  std::lock_guard lock(mutex_);
  return readsWith_;
}

OcrReading LocalOcr::Read(const Bytes& image) {
  OcrReading failed;
  failed.source = OcrSource::kLocal;
  failed.failed = true;
  if (!WaitUntilStarted()) return failed;
  auto job = std::make_shared<Job>();
  job->image = image;
  std::unique_lock lock(mutex_);
  jobs_.push_back(job);
  changed_.notify_all();
  // A cancelled wait leaves the job to finish on its own; nobody reads it.
  if (!WaitAsForATransfer(lock, changed_, [&job] { return job->done; })) return failed;
  // Still under the lock: the notice goes to this reading and is emptied, so later readings carry
  // none.
  job->reading.notice = std::exchange(neuralNotice_, Text());
  return std::move(job->reading);
}

namespace {

// The recogniser the options ask for, the one place that chooses: the neural
// one where it is wanted and starts, else Tesseract. Null, with `failure`,
// when Tesseract does not start either; `notice` (UTF-8) says why the
// neural one was wanted and did not start.
std::unique_ptr<LineRecogniser> StartRecogniser(const LocalOcrOptions& options,
                                                const std::string& secondTesseractFolder,
                                                std::string& notice, std::string& failure,
                                                RecogniserChoice& readsWith) {
  if (options.recogniser != RecogniserChoice::kTesseract) {
    const std::string folder =
        options.neuralFolder.empty() ? NeuralRecogniser::InstalledFolder() : options.neuralFolder;
    // Under auto a recogniser that is not installed at all, or a program
    // built without it, is no fault.
    const bool wanted = !folder.empty() && NeuralRecogniser::Built();
    // An explicit kNeural choice tries the neural recogniser even when nothing is installed; with
    // no folder, error keeps the "not found" text for the model file.
    if (wanted || options.recogniser == RecogniserChoice::kNeural) {
      auto neural = std::make_unique<NeuralRecogniser>(options.neural);
      std::string error = "找不到 " + std::string(kRecogniserModelFile);
      if (!folder.empty() && neural->Start(folder, error)) {
        // Tesseract, one reading a row, settles what the model is unsure of;
        // where it does not start the model's readings stand alone.
        LinePreparation once = options.preparation;
        // The second opinion reads each row once, without retry heights, and gets no second data
        // folder.
        once.retryHeights.clear();
        auto second = std::make_unique<TesseractRecogniser>(once);
        std::string secondError;
        // With doubtMargin at 0 no row can be doubtful, so no second engine is started.
        if (options.neural.doubtMargin > 0 &&
            second->Start(options.tesseractFolder, "", secondError)) {
          neural->SetSecondOpinion(std::move(second));
        }
        readsWith = RecogniserChoice::kNeural;
        return neural;
      }
      notice = "本地识别的神经网络识别器无法使用：" + error + "。现改用 Tesseract 识别；" +
               NeuralRecogniser::RepairAdvice(folder);
    }
  }
  // Reached when the neural recogniser is not chosen, not wanted, or did not start.
  auto tesseract = std::make_unique<TesseractRecogniser>(options.preparation);
  if (!tesseract->Start(options.tesseractFolder, secondTesseractFolder, failure)) return nullptr;
  readsWith = RecogniserChoice::kTesseract;
  return tesseract;
}

}  // namespace

void LocalOcr::Run() {
  std::string notice, error;
  RecogniserChoice readsWith = RecogniserChoice::kAuto;
  const std::unique_ptr<LineRecogniser> recogniser =
      StartRecogniser(options_, secondDataFolder_, notice, error, readsWith);
  {
    std::lock_guard lock(mutex_);
    // Published under the lock before the notify, so waiters see kReady or kFailed with failure_,
    // readsWith_ and the notice already set.
    state_ = recogniser ? State::kReady : State::kFailed;
    failure_ = error;
    readsWith_ = readsWith;
    neuralNotice_ = ToGbk(notice);
  }
  changed_.notify_all();
  // After a failure the thread ends; every later Read gets a failed reading from WaitUntilStarted.
  if (!recogniser) return;

  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping wins over any jobs still queued.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The reading runs outside the lock, so callers can queue jobs and query the state meanwhile.
    const auto start = std::chrono::steady_clock::now();
    OcrReading reading;
    reading.source = OcrSource::kLocal;
    for (const std::string& line : ReadTextLines(*recogniser, job->image)) {
      reading.lines.push_back(ToGbk(line));
    }
    reading.milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
    {
      std::lock_guard lock(mutex_);
      job->reading = std::move(reading);
      job->done = true;
    }
    // Wakes every waiting Read; each checks the done flag of its own job.
    changed_.notify_all();
  }
}

}  // namespace qa
