// Ending transfers before they are over, and what a thread does while it
// waits for its own transfer. The HTTP transport (http_transport.h) obeys
// both; work that waits the way a transfer does (the local OCR engine) uses
// them too.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qa {

// A cancel token ends a group of transfers from any thread. A transfer
// belongs to the token of the TransferCancelScope that is alive on its
// calling thread when it starts. A cancelled transfer ends at once, as if its
// connection had broken at that point: kSend before the request went out,
// kNoResponse before the final response's header block, kBrokenBody (with the
// body so far) after it. The request operations then give their usual results
// for such failures.
class TransferCancelToken {
 public:
  struct State;

  TransferCancelToken();
  // Ends the token's transfers that are under way or waiting, and makes the
  // ones started with it later fail at once (kSend). Copies of a token share
  // it. Any thread; calling it again does nothing.
  void Cancel() const;
  bool Cancelled() const;

  const std::shared_ptr<State>& Shared() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// Transfers started on this thread while the scope lives belong to `token`.
// Scopes nest; the innermost one counts.
class TransferCancelScope {
 public:
  explicit TransferCancelScope(const TransferCancelToken& token);
  ~TransferCancelScope();
  TransferCancelScope(const TransferCancelScope&) = delete;
  TransferCancelScope& operator=(const TransferCancelScope&) = delete;

 private:
  std::shared_ptr<TransferCancelToken::State> previous_;
};

// Whether the token of the innermost TransferCancelScope alive on this thread
// has been cancelled: work of the same group that is no transfer (a page
// fetch that waits for something else) gives up then too. False outside any
// scope.
bool TransfersCancelledHere();

// While the scope lives, a thread that waits for its own transfer calls
// `whileWaiting` every few milliseconds instead of only sleeping: a window's
// thread keeps painting and can be closed while its request is under way (and
// the close can cancel the request). Transfers started inside `whileWaiting`
// simply wait. Scopes nest; the innermost one counts.
class TransferWaitScope {
 public:
  explicit TransferWaitScope(std::function<void()> whileWaiting);
  ~TransferWaitScope();
  TransferWaitScope(const TransferWaitScope&) = delete;
  TransferWaitScope& operator=(const TransferWaitScope&) = delete;

 private:
  std::function<void()> previous_;
};

// Waits until `done` holds (checked with `lock` held, `changed` notified when
// it may have changed) the way a thread waits for its own transfer: the
// innermost TransferWaitScope's hook runs meanwhile, so work handed to
// another thread (the local OCR engine) keeps a window painting as an upload
// does. Gives up once the innermost TransferCancelScope's token is cancelled;
// returns whether `done` holds.
bool WaitAsForATransfer(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                        const std::function<bool()>& done);

// Ends every transfer of the process that is under way or waiting, at once,
// the way TransferCancelToken::Cancel does. Transfers started afterwards run
// as usual.
void AbortAllTransfers();

}  // namespace qa
