// The result pages of one search, shared by the workers that score its
// options: each page is fetched once, whichever worker asks first, and all
// of them at once, so that a search costs one page round trip and five page
// requests however many options it scores.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "text/text.h"

namespace qa {

// One result page as the search service gave it.
struct SearchPage {
  // The page as text, whatever its status; empty when nothing came.
  Text text;
  // A response with a status below 400 came back (its body may have broken
  // off on the way). False when no response came (the request could not be
  // sent, or no answer came in time) or the server answered with an error.
  bool arrived = false;

  friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

// Fetches one search result page. It should give up early, with whatever it
// has, once the transfer cancel token in scope on its thread is cancelled
// (TransferCancelScope): a request of the transport does so by itself.
using PageFetcher = std::function<SearchPage(const Text& url)>;

// The page fetcher of the program: WinHttpRequest with its defaults.
SearchPage FetchSearchPage(const Text& url);

class SearchPages {
 public:
  // Runs a job on a thread of its own.
  using Spawn = std::function<void(std::function<void()> job)>;

  explicit SearchPages(std::vector<Text> urls);
  SearchPages(const SearchPages&) = delete;
  SearchPages& operator=(const SearchPages&) = delete;

  // The pages, in the order of the URLs. The first call fetches them all at
  // once, the first on the calling thread and each other one on a thread made
  // by `spawn` (whose jobs use this object and `fetch`: keep them alive until
  // the jobs end; run them in the caller's TransferCancelScope, so that they
  // end with its transfers); later calls wait for those fetches. Called for
  // the first time once the transfer cancel token in scope is cancelled, it
  // fetches nothing and gives pages that did not arrive.
  std::vector<SearchPage> Get(const PageFetcher& fetch, const Spawn& spawn);

 private:
  void Fetch(std::size_t index, const PageFetcher& fetch);

  const std::vector<Text> urls_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool started_ = false;                          // guarded by mutex_
  std::vector<std::optional<SearchPage>> pages_;  // guarded by mutex_
};

}  // namespace qa
