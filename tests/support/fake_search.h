// Search result pages for tests of the scoring, served from a function of the
// URL: records every URL asked for, counts the requests under way at once,
// and can hold requests back until opened. A held request gives up, with the
// page it would have got, once the transfer cancel token in scope on its
// thread is cancelled, as a request of the transport does. Pages fail unless
// `page` says otherwise.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "net/transfer_cancel.h"
#include "scoring/search_pages.h"

namespace qa::test {

class FakeSearch {
 public:
  std::function<SearchPage(const Text& url)> page = [](const Text&) { return SearchPage(); };

  PageFetcher Fetcher() {
    return [this](const Text& url) {
      std::unique_lock lock(mutex_);
      urls_.push_back(url);
      ++inFlight_;
      maxInFlight_ = std::max(maxInFlight_, inFlight_);
      changed_.notify_all();
      // The token has no way to wake this wait: look at it every millisecond.
      while (closed_ && !TransfersCancelledHere()) {
        changed_.wait_for(lock, std::chrono::milliseconds(1));
      }
      --inFlight_;
      changed_.notify_all();
      return page(url);
    };
  }

  // Holds the requests that come from now on, until Open.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  // Waits until `n` requests are under way at once; false after `limit`.
  bool WaitForInFlight(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return inFlight_ == n; });
  }

  std::vector<Text> Urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  // How often each URL was asked for.
  std::map<Text, int> Requests() {
    std::lock_guard lock(mutex_);
    std::map<Text, int> requests;
    for (const Text& url : urls_) ++requests[url];
    return requests;
  }
  int InFlight() {
    std::lock_guard lock(mutex_);
    return inFlight_;
  }
  int MaxInFlight() {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Text> urls_;
  bool closed_ = false;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
};

}  // namespace qa::test
