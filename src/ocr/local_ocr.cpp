#include "ocr/local_ocr.h"

#include <chrono>

#include "encoding/codepage.h"
#include "net/http_transport.h"
#include "ocr/tesseract_reader.h"

namespace qa {

struct LocalOcr::Job {
  Bytes image;
  bool done = false;
  OcrReading reading;
};

LocalOcr::LocalOcr(std::string dataFolder, LinePreparation preparation)
    : dataFolder_(dataFolder.empty() ? TesseractReader::DefaultDataFolder() : dataFolder),
      secondDataFolder_(dataFolder.empty() ? TesseractReader::SecondDataFolder(dataFolder_)
                                           : std::string()),
      preparation_(preparation) {}

LocalOcr::~LocalOcr() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LocalOcr::Start() {
  std::lock_guard lock(mutex_);
  if (state_ != State::kIdle) return;
  state_ = State::kStarting;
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
  return Utf16ToGbk(Utf8ToUtf16(message));
}

Text LocalOcr::FailureMessageOnce() {
  Text message = FailureMessage();
  std::lock_guard lock(mutex_);
  if (failureTold_) return {};
  if (!message.empty()) failureTold_ = true;
  return message;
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
  return std::move(job->reading);
}

void LocalOcr::Run() {
  TesseractReader reader;
  std::string error;
  const bool started = reader.Start(dataFolder_, error);
  // The second model only checks the first one's readings: without it the
  // engine reads on alone.
  std::unique_ptr<TesseractReader> second;
  if (started && !secondDataFolder_.empty()) {
    second = std::make_unique<TesseractReader>();
    std::string ignored;
    if (!second->Start(secondDataFolder_, ignored)) second.reset();
  }
  {
    std::lock_guard lock(mutex_);
    state_ = started ? State::kReady : State::kFailed;
    failure_ = error;
  }
  changed_.notify_all();
  if (!started) return;

  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const auto start = std::chrono::steady_clock::now();
    OcrReading reading;
    reading.source = OcrSource::kLocal;
    for (const std::string& line : ReadTextLines(reader, job->image, preparation_, second.get())) {
      reading.lines.push_back(Utf16ToGbk(Utf8ToUtf16(line)));
    }
    reading.milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
    {
      std::lock_guard lock(mutex_);
      job->reading = std::move(reading);
      job->done = true;
    }
    changed_.notify_all();
  }
}

}  // namespace qa
