#include "scoring/scoring_worker.h"

#include "scoring/answer_mark.h"
#include "scoring/count_occurrences.h"

namespace qa {

namespace {

constexpr std::string_view kQuerying = "\xB2\xE9\xD1\xAF\xD6\xD0..";  // 查询中..

}  // namespace

std::vector<Text> SearchPageUrls(const Text& question, const Endpoints& endpoints) {
  std::vector<Text> urls;
  for (int k = 1; k <= kScoredPages; ++k) {
    urls.push_back(endpoints.SearchPageUrl(question, (k - 1) * kPageStep));
  }
  return urls;
}

OptionCount ScoreOption(const Text& option, const Text& question, const Endpoints& endpoints,
                        const PageFetcher& fetchPage) {
  std::vector<SearchPage> pages;
  for (const Text& url : SearchPageUrls(question, endpoints)) {
    if (TransfersCancelledHere()) break;
    pages.push_back(fetchPage(url));
  }
  return ScoreOptionInPages(option, pages);
}

OptionCount ScoreOptionInPages(const Text& option, const std::vector<SearchPage>& pages) {
  if (option.empty()) return {};
  OptionCount count;
  bool anyArrived = false;
  for (const SearchPage& page : pages) {
    count.occurrences += CountOccurrences(page.text, option);
    anyArrived = anyArrived || page.arrived;
  }
  // The text of error pages counts beside a page that arrived; alone it says
  // nothing.
  return anyArrived ? count : OptionCount{0, true};
}

void ScoringWorker(ControlOperations& controls, ScoringSession& session, int n,
                   const OptionScorer& score) {
  const int row = n - 1;
  bool live = false;
  Text option;
  // The check and the writes happen in one step on the user-interface thread,
  // where a new search silences this one, so a silenced worker never writes.
  controls.Invoke([&] {
    if (session.Silenced()) return;
    live = true;
    controls.SetCellText(row, 1, Text(kQuerying));
    option = controls.GetCellText(row, 0);
  });
  if (!live) return;
  const OptionCount count = score(option);
  if (session.Silenced()) return;  // without waiting for the user-interface thread
  controls.Invoke([&] {
    if (session.Silenced()) return;
    session.counts.Report(row, count);
    controls.SetCellText(row, 1, CountText(count));
    MarkAnswer(controls, session.counts, session.fewestWins);
  });
}

}  // namespace qa
