/*
 * Fetches result pages over HTTP and shares one set of them among workers. The first Get call
 * starts the fetches, Fetch stores each page under mutex_ and wakes arrived_, and every caller
 * waits until all pages are present. A page counts as arrived only when its status line shows a
 * code below 400.
 */
#include "scoring/search_pages.h"

#include "net/transfer_cancel.h"
#include "net/winhttp_request.h"

namespace qa {

namespace {

constexpr int kFirstErrorStatus = 400;

// The status code of the status line that begins a header block
// ("HTTP/1.1 200 OK", "HTTP/2 200"); 0 when there is none.
int StatusCode(std::string_view headerBlock) {
  const std::size_t space = headerBlock.find(' ');
  if (space == std::string_view::npos) return 0;
  int code = 0;
  int digits = 0;
  // Reads at most three characters after the first space, and any non-digit among them gives 0;
  // for example, "HTTP/1.1 200 OK" gives 200.
  for (std::size_t i = space + 1; i < headerBlock.size() && digits < 3; ++i, ++digits) {
    const char c = headerBlock[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return digits == 3 ? code : 0;
}

}  // namespace

SearchPage FetchSearchPage(const Text& url) {
  Text headers;  // stays empty when no response came
  SearchPage page;
  page.text = WinHttpRequest(url, {.receivedHeaders = &headers});
  const int status = StatusCode(headers);
  page.arrived = status > 0 && status < kFirstErrorStatus;
  return page;
}

SearchPages::SearchPages(std::vector<Text> urls) : urls_(std::move(urls)), pages_(urls_.size()) {}

std::vector<SearchPage> SearchPages::Get(const PageFetcher& fetch, const Spawn& spawn) {
  // A cancelled first caller fills every slot with an empty page that did not arrive, so later
  // callers never wait.
  const bool cancelled = TransfersCancelledHere();
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (!started_) {
      started_ = true;
      first = true;
      if (cancelled) {
        for (auto& page : pages_) page.emplace();
      }
    }
  }
  if (first && !cancelled) {
    for (std::size_t i = 1; i < urls_.size(); ++i) {
      // Each job captures fetch by reference, so fetch must outlive the spawned jobs.
      spawn([this, i, &fetch] { Fetch(i, fetch); });
    }
    if (!urls_.empty()) Fetch(0, fetch);
  }
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] {
    for (const auto& page : pages_) {
      if (!page) return false;
    }
    return true;
  });
  std::vector<SearchPage> pages;
  for (const auto& page : pages_) pages.push_back(*page);
  return pages;
}

void SearchPages::Fetch(std::size_t index, const PageFetcher& fetch) {
  SearchPage page = fetch(urls_[index]);
  {
    std::lock_guard lock(mutex_);
    pages_[index] = std::move(page);
  }
  arrived_.notify_all();
}

}  // namespace qa
