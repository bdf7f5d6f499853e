/*
 * Runs each search's scoring on threads that it spawns and tracks. Start makes a session and a
 * dispatcher thread that walks the rows in DispatchRows; for each row it waits for one of
 * kWorkerLimit slots and then starts RunWorker. workerLock_ guards the slot count, the current
 * session and the shutdown flag, and slotFreed_ wakes waiting dispatchers when any of these
 * changes. Every thread goes through Spawn into threads_, so Shutdown and LiveThreads can join the
 * ones that have ended.
 */
#include "scoring/scoring_dispatcher.h"

#include <chrono>

#include "net/transfer_cancel.h"

namespace qa {

ScoringDispatcher::ScoringDispatcher(ControlOperations& controls, Endpoints endpoints,
                                     PageFetcher fetchPage, PageFetching fetching,
                                     ConnectionWarmer warm)
    : controls_(controls),
      endpoints_(std::move(endpoints)),
      fetchPage_(std::move(fetchPage)),
      fetching_(fetching),
      warm_(std::move(warm)) {}

ScoringDispatcher::~ScoringDispatcher() {
  // Waits without limit, sleeping between checks instead of running events.
  Shutdown([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

void ScoringDispatcher::CancelAll() {
  {
    std::lock_guard lock(workerLock_);
    if (current_) {
      // Its page requests end at once and its workers write nothing more;
      // they give their slots back as they end, so that no more than three
      // ever work at once.
      current_->transfers.Cancel();
      current_.reset();
    }
  }
  slotFreed_.notify_all();
}

void ScoringDispatcher::PrepareForSearch() {
  // Only shared fetching sends its kScoredPages requests at once, so only it gains from
  // connections made ready early.
  if (fetching_ == PageFetching::kShared && warm_) warm_(endpoints_.searchBase, kScoredPages);
}

void ScoringDispatcher::Start(const Text& question, bool fewestWins) {
  CancelAll();
  auto session = std::make_shared<ScoringSession>(question, endpoints_, fewestWins);
  {
    std::lock_guard lock(workerLock_);
    // Once Shutdown has begun no session becomes current, and the new session is dropped before it
    // starts.
    if (shuttingDown_) return;
    current_ = session;
  }
  Spawn([this, session] { DispatchRows(session); });
}

void ScoringDispatcher::DispatchRows(const std::shared_ptr<ScoringSession>& session) {
  int started = 0;
  for (;;) {
    int rows = -1;
    controls_.Invoke([&] {
      if (!session->Silenced()) rows = controls_.RowCount();
    });
    if (started >= rows) return;  // all rows started, or silenced (rows -1)
    {
      std::unique_lock lock(workerLock_);
      // Wakes when a worker frees a slot, when CancelAll silences this session, or when Shutdown
      // begins.
      slotFreed_.wait(lock, [&] {
        return session->Silenced() || shuttingDown_ || runningWorkerCount_ < kWorkerLimit;
      });
      if (session->Silenced() || shuttingDown_) return;
      ++runningWorkerCount_;
      ++started;
    }
    // n is 1-based, and ScoringWorker works on row n - 1.
    const int n = started;
    // Counted before the thread exists, so LiveWorkers never misses a worker that is about to
    // start.
    ++liveWorkers_;
    Spawn([this, session, n] { RunWorker(session, n); });
  }
}

void ScoringDispatcher::RunWorker(const std::shared_ptr<ScoringSession>& session, int n) {
  {
    // Requests made while scoring end as soon as the session token is cancelled.
    TransferCancelScope scope(session->transfers);
    ScoringWorker(controls_, *session, n,
                  [this, &session](const Text& option) { return Score(session, option); });
  }
  --liveWorkers_;  // its work is done; only its slot is left to give back
  {
    std::lock_guard lock(workerLock_);
    --runningWorkerCount_;
  }
  slotFreed_.notify_all();
}

OptionCount ScoringDispatcher::Score(const std::shared_ptr<ScoringSession>& session,
                                     const Text& option) {
  if (fetching_ == PageFetching::kPerWorker) {
    return ScoreOption(option, session->question, endpoints_, fetchPage_);
  }
  if (option.empty()) return ScoreOptionInPages(option, {});  // found nowhere: no need to wait
  // The page threads keep the session, whose pages and token they use.
  const auto spawn = [this, session](std::function<void()> job) {
    Spawn([this, session, job = std::move(job)] {
      TransferCancelScope scope(session->transfers);
      job();
    });
  };
  // Blocks until every shared page is in; the first worker to reach this starts their fetches.
  return ScoreOptionInPages(option, session->pages.Get(fetchPage_, spawn));
}

void ScoringDispatcher::Spawn(std::function<void()> body) {
  std::lock_guard lock(threadsLock_);
  ReapFinishedLocked();
  ThreadSlot& slot = threads_.emplace_back();
  // A list never moves its elements, so the reference to slot stays valid while other slots are
  // added or erased.
  slot.thread = std::thread([&slot, body = std::move(body)] {
    body();
    // Set after body returns, so ReapFinishedLocked joins only threads that have nothing left to
    // run.
    slot.finished = true;
  });
}

void ScoringDispatcher::ReapFinishedLocked() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->finished) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ScoringDispatcher::Shutdown(const std::function<void()>& whileWaiting,
                                 std::chrono::milliseconds patience) {
  const auto start = std::chrono::steady_clock::now();
  CancelAll();
  {
    std::lock_guard lock(workerLock_);
    // Set under the lock, so a waiting dispatcher's predicate sees it once the notify below wakes
    // it.
    shuttingDown_ = true;
  }
  slotFreed_.notify_all();
  for (;;) {
    {
      std::lock_guard lock(threadsLock_);
      ReapFinishedLocked();
      if (threads_.empty()) return true;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The default patience, milliseconds::max, never runs out.
    if (waited > patience) return false;
    whileWaiting();
  }
}

int ScoringDispatcher::RunningWorkerCount() const {
  std::lock_guard lock(workerLock_);
  return runningWorkerCount_;
}

int ScoringDispatcher::LiveThreads() {
  std::lock_guard lock(threadsLock_);
  ReapFinishedLocked();
  return static_cast<int>(threads_.size());
}

}  // namespace qa
