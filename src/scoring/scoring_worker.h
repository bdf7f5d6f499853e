// Scoring one answer option: how often it occurs in the first five pages of
// the web search for the question.
#pragma once

#include <functional>
#include <memory>

#include "controls/control_operations.h"
#include "net/transfer_cancel.h"
#include "scoring/option_counts.h"
#include "scoring/search_pages.h"
#include "services/endpoints.h"
#include "text/text.h"

namespace qa {

// Result pages fetched per option, `kPageStep` results apart.
inline constexpr int kScoredPages = 5;
inline constexpr int kPageStep = 5;

// How the workers of a search come by their result pages.
enum class PageFetching {
  // The search's pages are fetched once and shared by its workers, all five
  // at once, on connections made ready at the click.
  kShared,
  // Each worker fetches its own five pages, one after the other. Slower, and
  // three times the requests; kept to compare with in benchmarks and tests.
  kPerWorker,
};

// The five result-page URLs of the search for `question`: offsets 0, 5, 10,
// 15 and 20.
std::vector<Text> SearchPageUrls(const Text& question, const Endpoints& endpoints);

// The scoring of one search: its question, its shared pages, the counts its
// workers found, and whether a later search (or the end of the program) has
// silenced it.
struct ScoringSession {
  ScoringSession(Text q, const Endpoints& endpoints, bool fewest = false)
      : question(std::move(q)), fewestWins(fewest), pages(SearchPageUrls(question, endpoints)) {}

  // Silenced: its page requests end at once (the workers and page threads
  // run inside a TransferCancelScope of this token) and its workers write
  // nothing more into the list.
  bool Silenced() const { return transfers.Cancelled(); }

  const Text question;
  // The question is asked in the negative: the option found least often is
  // the one to mark.
  const bool fewestWins;
  SearchPages pages;
  OptionCounts counts;
  TransferCancelToken transfers;
};

// ScoreOptionInPages over the result pages 0, 5, 10, 15 and 20 of the search
// for `question`, fetched one after the other. Stops fetching once the
// transfer cancel token in scope on this thread is cancelled.
OptionCount ScoreOption(const Text& option, const Text& question, const Endpoints& endpoints,
                        const PageFetcher& fetchPage);

// The total number of occurrences of `option` in the text of `pages`, error
// pages included; failed when not one page arrived. An empty option occurs
// nowhere: 0 whatever the pages.
OptionCount ScoreOptionInPages(const Text& option, const std::vector<SearchPage>& pages);

// Gives the count of an option.
using OptionScorer = std::function<OptionCount(const Text& option)>;

// Works on list row n - 1: shows "查询中.." in its second column, scores the
// option of its first column, reports the count to the session and writes
// it there, then marks the likely answer (MarkAnswer). Nothing is written
// once the session has been silenced.
void ScoringWorker(ControlOperations& controls, ScoringSession& session, int n,
                   const OptionScorer& score);

}  // namespace qa
