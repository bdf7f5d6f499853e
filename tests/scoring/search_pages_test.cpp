// The pages of one search: fetched once each, all at once, shared by every
// caller; and the scores the workers make of them equal the scores of
// workers that fetch their own pages one after the other.
#include "scoring/search_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "fake_controls.h"
#include "fake_search.h"
#include "net/winhttp_request.h"
#include "raw_recorder.h"
#include "scoring/scoring_dispatcher.h"
#include "scoring_threads.h"
#include "stand_in_server.h"

namespace qa {

void PrintTo(const SearchPage& page, std::ostream* os) {
  *os << "{\"" << page.text << "\", " << (page.arrived ? "arrived" : "not arrived") << "}";
}

namespace {

using namespace std::chrono_literals;

// Runs jobs on threads it joins when it goes.
class Threads {
 public:
  ~Threads() {
    for (auto& t : threads_) t.join();
  }
  SearchPages::Spawn Spawner() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      threads_.emplace_back(std::move(job));
    };
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Answers "page of <url>", or a failure for the URLs in `failing`.
void ServePagesOf(test::FakeSearch& search, std::set<Text> failing = {}) {
  search.page = [failing = std::move(failing)](const Text& url) {
    return failing.count(url) ? SearchPage() : SearchPage{"page of " + url, true};
  };
}

const std::vector<Text> kUrls = {"u0", "u5", "u10", "u15", "u20"};

TEST(SearchPages, FetchesEachPageOnceAndAllAtOnceForEveryCaller) {
  test::FakeSearch search;
  ServePagesOf(search, {"u10"});
  search.Close();
  const PageFetcher fetch = search.Fetcher();
  SearchPages pages(kUrls);
  Threads threads;
  std::vector<std::future<std::vector<SearchPage>>> callers;
  for (int i = 0; i < 4; ++i) {
    callers.push_back(
        std::async(std::launch::async, [&] { return pages.Get(fetch, threads.Spawner()); }));
  }
  // All five are under way before any has come back.
  ASSERT_TRUE(search.WaitForInFlight(5));
  search.Open();
  const std::vector<SearchPage> expected = {{"page of u0", true},
                                            {"page of u5", true},
                                            {"", false},
                                            {"page of u15", true},
                                            {"page of u20", true}};
  for (auto& caller : callers) EXPECT_EQ(caller.get(), expected);
  // A late caller gets them without a request.
  EXPECT_EQ(pages.Get(fetch, threads.Spawner()), expected);
  EXPECT_EQ(search.Requests(),
            (std::map<Text, int>{{"u0", 1}, {"u5", 1}, {"u10", 1}, {"u15", 1}, {"u20", 1}}));
  EXPECT_EQ(search.MaxInFlight(), 5);
}

TEST(SearchPages, FetchesNothingOnceItsTransfersAreCancelled) {
  test::FakeSearch search;
  ServePagesOf(search);
  const TransferCancelToken transfers;
  transfers.Cancel();
  const TransferCancelScope scope(transfers);
  SearchPages pages(kUrls);
  Threads threads;
  EXPECT_EQ(pages.Get(search.Fetcher(), threads.Spawner()), std::vector<SearchPage>(5));
  EXPECT_TRUE(search.Requests().empty());
}

// A page arrives when a response below 400 comes back, even one whose body
// breaks off; its text is kept whatever the status.
TEST(FetchSearchPage, ArrivesOnlyWithAResponseBelow400) {
  auto brokenOff = test::RawReply::Response("HTTP/1.1 200 OK", {"Content-Length: 1000"}, "part");
  brokenOff.end = test::RawReply::End::kReset;
  test::RawReply silence;
  silence.end = test::RawReply::End::kClose;
  struct Case {
    const char* name;
    test::RawReply reply;
    SearchPage expected;
  };
  const Case cases[] = {
      {"200", test::RawReply::Ok("results"), {"results", true}},
      {"204 without a body",
       test::RawReply::Response("HTTP/1.1 204 No Content", {}, ""),
       {"", true}},
      {"a redirect to a page that comes",
       test::RawReply::Response("HTTP/1.1 302 Found", {"Location: /landed"}, ""),
       {"landed", true}},
      {"399", test::RawReply::Response("HTTP/1.1 399 Odd", {}, "odd"), {"odd", true}},
      {"a body that breaks off", brokenOff, {"part", true}},
      {"400", test::RawReply::Response("HTTP/1.1 400 Bad Request", {}, "bad"), {"bad", false}},
      {"404", test::RawReply::Response("HTTP/1.1 404 Not Found", {}, "gone"), {"gone", false}},
      {"503", test::RawReply::Response("HTTP/1.1 503 Busy", {}, ""), {"", false}},
      {"the connection closed without an answer", silence, {"", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RawRecorder server([&](const test::RecordedRequest& request) {
      if (request.RequestLine().find("/landed") != std::string::npos) {
        return test::RawReply::Ok("landed");
      }
      return c.reply;
    });
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(FetchSearchPage(server.BaseUrl() + "/s?wd=q&pn=0"), c.expected);
  }
  EXPECT_EQ(FetchSearchPage("http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/s"),
            SearchPage());
}

Endpoints LocalEndpoints() {
  Endpoints e;
  e.searchBase = "https://search.test";
  return e;
}

// The totals of the rows, once every row has one.
std::vector<Text> Totals(PageFetching fetching, const std::vector<Text>& options,
                         const PageFetcher& fetch) {
  test::FakeControls window;
  window.SetRows(options);
  ScoringDispatcher scoring(window, LocalEndpoints(), fetch, fetching);
  scoring.Start("q");
  test::WaitForScoringThreadsToEnd(scoring);
  std::vector<Text> totals;
  for (const auto& row : window.Rows()) totals.push_back(row.result);
  return totals;
}

TEST(SearchPages, SharedPagesScoreExactlyLikePagesPerWorker) {
  struct Case {
    const char* name;
    std::map<int, Text> pages;  // by offset; missing ones fail (no response)
    std::vector<Text> options;
    std::vector<Text> totals;
  };
  const Text failed(kSearchFailed);
  const Case cases[] = {
      {"counts over five pages",
       {{0, "a b a"}, {5, "a"}, {10, "b b"}, {15, "c"}, {20, "a c"}},
       {"a", "b", "c"},
       {"4", "3", "2"}},
      {"failed pages count nothing", {{5, "a a"}, {20, "b"}}, {"a", "b", "c"}, {"2", "1", "0"}},
      {"every page failed", {}, {"a", "b", "c"}, {failed, failed, failed}},
      {"every page failed, an empty option", {}, {"a", "", "c"}, {failed, "0", failed}},
      {"empty option", {{0, "a"}}, {"", "a", ""}, {"0", "1", "0"}},
      {"ASCII case ignored", {{0, "ABC abc Abc"}}, {"abc", "aBC", "x"}, {"3", "3", "0"}},
      // 北 (B1 B1) inside 比北 (B1 C8 B1 B1) and on its own
      {"character starts",
       {{0, "\xB1\xC8\xB1\xB1"}, {15, "\xB1\xB1"}},
       {"\xB1\xB1", "\xC8\xB1", "\xB1\xC8"},
       {"2", "0", "1"}},
      {"no overlaps", {{0, "aaa"}, {10, "aaaa"}}, {"aa", "a", "aaa"}, {"3", "7", "2"}},
      {"more rows than workers",
       {{0, "a b c d e"}},
       {"a", "b", "c", "d", "e"},
       {"1", "1", "1", "1", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> requests{0};
    const PageFetcher fetch = [&](const Text& url) {
      ++requests;
      auto it = c.pages.find(TextToInt(url.substr(url.rfind('=') + 1)));
      return it == c.pages.end() ? SearchPage() : SearchPage{it->second, true};
    };
    EXPECT_EQ(Totals(PageFetching::kPerWorker, c.options, fetch), c.totals);
    const int perWorker = requests.exchange(0);
    EXPECT_EQ(Totals(PageFetching::kShared, c.options, fetch), c.totals);
    EXPECT_LE(requests, 5);
    EXPECT_GE(perWorker, requests);
  }
}

TEST(ScoringDispatcher, PreparesSearchConnectionsOnlyForSharedPages) {
  struct Case {
    const char* name;
    PageFetching fetching;
    std::vector<std::pair<Text, int>> warmed;
  };
  const Case cases[] = {
      {"shared pages", PageFetching::kShared, {{"https://search.test", 5}}},
      {"pages per worker", PageFetching::kPerWorker, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeControls window;
    std::vector<std::pair<Text, int>> warmed;
    ScoringDispatcher scoring(
        window, LocalEndpoints(), [](const Text&) { return SearchPage(); }, c.fetching,
        [&](const Text& url, int count) { warmed.emplace_back(url, count); });
    scoring.PrepareForSearch();
    EXPECT_EQ(warmed, c.warmed);
  }
  // Without a warmer nothing happens.
  test::FakeControls window;
  ScoringDispatcher scoring(window, LocalEndpoints(), [](const Text&) { return SearchPage(); });
  scoring.PrepareForSearch();
}

// Shutdown ends the real page requests under way, even on a server that never
// answers, instead of waiting for their time-outs.
TEST(ScoringDispatcher, ShutdownEndsStalledPageRequests) {
  for (PageFetching fetching : {PageFetching::kShared, PageFetching::kPerWorker}) {
    test::StandInServer server;
    server.Routes().Get("/s", [&](const httplib::Request&, httplib::Response&) {
      server.Pause(60s);  // until the server stops
    });
    ASSERT_TRUE(server.Start());
    Endpoints endpoints;
    endpoints.searchBase = server.BaseUrl();
    test::FakeControls window;
    window.SetRows({"a", "b", "c"});
    ScoringDispatcher scoring(
        window, endpoints,
        [](const Text& url) {
          return SearchPage{WinHttpRequest(url, {.timeoutSeconds = 30}), true};
        },
        fetching);
    scoring.Start("q");
    const int expected = fetching == PageFetching::kShared ? 5 : 3;
    server.WaitForRequests(expected);
    ASSERT_EQ(server.RequestCount(), expected);
    const auto start = std::chrono::steady_clock::now();
    // A moment between the dispatcher's looks at its threads, as the
    // window's event loop gives it.
    EXPECT_TRUE(scoring.Shutdown([] { std::this_thread::sleep_for(1ms); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    for (const auto& row : window.Rows()) EXPECT_NE(row.result, "0");
  }
}

}  // namespace
}  // namespace qa
