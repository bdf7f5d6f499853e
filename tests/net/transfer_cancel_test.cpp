// Ending transfers early: a cancel token ends its own transfers, under way or
// yet to start, and nobody else's; AbortAllTransfers ends every transfer under
// way. Both end at once, the way a broken connection would. A wait scope lets
// the waiting thread work meanwhile.
#include "net/transfer_cancel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "http_test_helpers.h"
#include "http_test_routes.h"
#include "net/inet_request.h"
#include "net/winhttp_request.h"
#include "raw_recorder.h"
#include "stand_in_server.h"

namespace qa {
namespace {

using namespace std::chrono_literals;
using test::RawRecorder;
using test::RawReply;
using test::RecordedRequest;
using test::StandInServer;

struct Outcome {
  Text text;
  Text message;
  std::chrono::milliseconds elapsed{0};
};

// Runs WinHttpRequest on a thread of its own, in a scope of `token`.
std::future<Outcome> FetchInScope(const std::string& url, const TransferCancelToken& token) {
  return std::async(std::launch::async, [url, token] {
    TransferCancelScope scope(token);
    Outcome outcome;
    test::StopWatch watch;
    outcome.text = WinHttpRequest(url, {.timeoutSeconds = 30, .message = &outcome.message});
    outcome.elapsed = watch.Elapsed();
    return outcome;
  });
}

// The point where a transfer is cancelled decides how it fails.
TEST(TransferCancelToken, EndsItsTransfersAtOnceWhereverTheyAre) {
  StandInServer server;
  test::AddHttpTestRoutes(server);
  ASSERT_TRUE(server.Start());
  const std::string halfBody =
      "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(1000, 'r');
  RawRecorder stallingBody([&](const RecordedRequest&) {
    RawReply reply;
    reply.bytes = halfBody;
    reply.end = RawReply::End::kStall;
    return reply;
  });
  // A plain server that never answers the TLS hello: the handshake never ends.
  RawRecorder silentTls([](const RecordedRequest&) {
    RawReply reply;
    reply.end = RawReply::End::kStall;
    return reply;
  });
  // Each case's server is asked once, by that case: `arrived` waits for it.
  struct Case {
    std::string name;
    std::string url;
    int message;
    std::string text;
    std::function<bool()> arrived;
  };
  const Case cases[] = {
      {"waiting for the response", server.BaseUrl() + "/stall", 712, "",
       [&] { return server.WaitForRequests(1); }},
      {"in the middle of the body", stallingBody.BaseUrl() + "/", 713, std::string(1000, 'r'),
       [&] { return stallingBody.WaitForRequests(1); }},
      {"in the TLS handshake", "https://127.0.0.1:" + std::to_string(silentTls.Port()) + "/", 711,
       "", [&] { return silentTls.WaitForConnections(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferCancelToken token;
    auto fetch = FetchInScope(c.url, token);
    EXPECT_TRUE(c.arrived());
    std::this_thread::sleep_for(300ms);  // let the transfer reach its stall
    token.Cancel();
    // Far below the 30 s the stall would otherwise last, with room for a busy machine.
    ASSERT_EQ(fetch.wait_for(2s), std::future_status::ready);
    const Outcome outcome = fetch.get();
    EXPECT_EQ(outcome.message, WinHttpMessage(c.message));
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_TRUE(token.Cancelled());
  }
}

TEST(TransferCancelToken, LaterTransfersOfACancelledTokenFailAtOnceAndOthersRunOn) {
  StandInServer server;
  test::AddHttpTestRoutes(server);
  ASSERT_TRUE(server.Start());
  TransferCancelToken cancelled;
  cancelled.Cancel();
  cancelled.Cancel();  // again: nothing more happens
  TransferCancelToken other;

  const Outcome refused = FetchInScope(server.BaseUrl() + "/hello", cancelled).get();
  EXPECT_EQ(refused.message, WinHttpMessage(711));
  EXPECT_EQ(refused.text, "");
  EXPECT_EQ(server.RequestCount(), 0);

  // Another token's transfer, and one outside any scope, are untouched.
  const Outcome fine = FetchInScope(server.BaseUrl() + "/hello", other).get();
  EXPECT_EQ(fine.text, "hello");
  EXPECT_EQ(WinHttpRequest(server.BaseUrl() + "/hello"), "hello");
  EXPECT_FALSE(other.Cancelled());

  // Scopes nest; leaving the inner one restores the outer one's token.
  {
    TransferCancelScope outer(other);
    {
      TransferCancelScope inner(cancelled);
      EXPECT_EQ(WinHttpRequest(server.BaseUrl() + "/hello"), "");
    }
    EXPECT_EQ(WinHttpRequest(server.BaseUrl() + "/hello"), "hello");
  }
}

TEST(TransferCancelToken, OnlyItsOwnTransfersEnd) {
  StandInServer server;
  test::AddHttpTestRoutes(server);
  ASSERT_TRUE(server.Start());
  TransferCancelToken doomed;
  TransferCancelToken spared;
  auto ended = FetchInScope(server.BaseUrl() + "/stall", doomed);
  auto slow = FetchInScope(server.BaseUrl() + "/slow?ms=600", spared);
  EXPECT_TRUE(server.WaitForRequests(2));
  doomed.Cancel();
  EXPECT_EQ(ended.get().message, WinHttpMessage(712));
  const Outcome finished = slow.get();
  EXPECT_EQ(finished.text, "slow");
  EXPECT_GE(finished.elapsed, 600ms);
}

// A thread waiting for its transfer inside a wait scope runs the scope's
// function meanwhile, on its own thread; that function can cancel the
// transfer (as closing a window does), and transfers it starts itself simply
// wait. Outside the scope nothing is called.
TEST(TransferWaitScope, RunsItsFunctionWhileTheThreadWaitsAndCanEndTheTransfer) {
  StandInServer server;
  test::AddHttpTestRoutes(server);
  ASSERT_TRUE(server.Start());
  const std::thread::id self = std::this_thread::get_id();
  TransferCancelToken token;
  int calls = 0;
  int depth = 0;
  int deepest = 0;
  bool otherThread = false;
  Text inner;
  Text outer;
  test::StopWatch watch;
  {
    TransferCancelScope scope(token);
    TransferWaitScope wait([&] {
      ++calls;
      deepest = std::max(deepest, ++depth);
      otherThread = otherThread || std::this_thread::get_id() != self;
      // A transfer of its own waits without calling back again.
      if (calls == 1) inner = WinHttpRequest(server.BaseUrl() + "/hello");
      if (calls == 20) token.Cancel();
      --depth;
    });
    outer = WinHttpRequest(server.BaseUrl() + "/stall", {.timeoutSeconds = 30});
  }
  EXPECT_LT(watch.Elapsed(), 10s);
  EXPECT_EQ(outer, "");
  EXPECT_EQ(calls, 20);
  EXPECT_EQ(deepest, 1);
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(inner, "hello");

  // Scope gone: a later transfer just waits.
  EXPECT_EQ(WinHttpRequest(server.BaseUrl() + "/hello"), "hello");
  EXPECT_EQ(calls, 20);
}

// Work handed to another thread is waited for as for a transfer: a cancel
// of the scope's token ends the wait, though nobody notifies the condition
// (the work's own thread knows nothing of the token), with or without a
// wait scope.
TEST(WaitAsForATransfer, EndsWhenTheScopesTokenIsCancelled) {
  for (const bool withWaitScope : {false, true}) {
    SCOPED_TRACE(withWaitScope ? "with a wait scope" : "without a wait scope");
    TransferCancelToken token;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<TransferWaitScope> wait;
    if (withWaitScope) wait.emplace([] {});
    std::thread canceller([&] {
      std::this_thread::sleep_for(50ms);  // the wait below is under way
      token.Cancel();
    });
    test::StopWatch watch;
    bool done = false;
    {
      TransferCancelScope scope(token);
      std::unique_lock lock(mutex);
      done = WaitAsForATransfer(lock, changed, [] { return false; });
    }
    canceller.join();
    EXPECT_FALSE(done);
    EXPECT_LT(watch.Elapsed(), 5s);
  }
}

// Without a token the wait ends when the work is done and says so.
TEST(WaitAsForATransfer, ReturnsWhenTheWorkIsDone) {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  std::thread worker([&] {
    const std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(WaitAsForATransfer(lock, changed, [&] { return finished; }));
  lock.unlock();
  worker.join();
}

TEST(AbortAllTransfers, EndsEveryTransferUnderWayAndNotLaterOnes) {
  StandInServer server(test::TrustTestCa());
  test::AddHttpTestRoutes(server);
  ASSERT_TRUE(server.Start());
  auto scoped = FetchInScope(server.BaseUrl() + "/stall", TransferCancelToken());
  auto bare = std::async(std::launch::async, [&] {
    Text headers;
    Bytes body = InetRequest(server.BaseUrl() + "/stall", {.receivedHeaders = &headers});
    return std::make_pair(body, headers);
  });
  EXPECT_TRUE(server.WaitForRequests(2));
  AbortAllTransfers();
  ASSERT_EQ(scoped.wait_for(2s), std::future_status::ready);
  ASSERT_EQ(bare.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(scoped.get().message, WinHttpMessage(712));
  const auto [body, headers] = bare.get();
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, Text(5000, ' '));
  // Transfers started afterwards run as usual.
  EXPECT_EQ(BytesToText(InetRequest(server.BaseUrl() + "/hello")), "hello");
}

}  // namespace
}  // namespace qa
