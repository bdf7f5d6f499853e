// Scoring one answer option: how often it occurs in the first five pages of
// the web search for the question.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "controls/control_operations.h"
#include "net/transfer_cancel.h"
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

// What a row shows instead of its total when not one of the search's result
// pages arrived: a count there would claim that the option occurs nowhere.
inline constexpr std::string_view kSearchFailed = "\xCB\xD1\xCB\xF7\xCA\xA7\xB0\xDC";  // 搜索失败

// The five result-page URLs of the search for `question`: offsets 0, 5, 10,
// 15 and 20.
std::vector<Text> SearchPageUrls(const Text& question, const Endpoints& endpoints);

// The scoring of one search: its question, its shared pages and whether a
// later search (or the end of the program) has silenced it.
struct ScoringSession {
  ScoringSession(Text q, const Endpoints& endpoints, bool fewest = false)
      : question(std::move(q)), fewestWins(fewest), pages(SearchPageUrls(question, endpoints)) {}

  const Text question;
  // The question is asked in the negative: the option found least often is
  // the one to mark.
  const bool fewestWins;
  SearchPages pages;
  std::atomic<bool> cancelled{false};
  // Its page requests, ended at once when the session is silenced.
  TransferCancelToken transfers;
};

// ScoreOptionInPages over the result pages 0, 5, 10, 15 and 20 of the search
// for `question`, fetched one after the other. Stops fetching once
// `cancelled` turns true.
Text ScoreOption(const Text& option, const Text& question, const Endpoints& endpoints,
                 const PageFetcher& fetchPage, const std::atomic<bool>& cancelled);

// The total number of occurrences of `option` in the text of `pages`, in
// decimal, error pages included; kSearchFailed when not one page arrived. An
// empty option occurs nowhere: "0" whatever the pages.
Text ScoreOptionInPages(const Text& option, const std::vector<SearchPage>& pages);

// Gives the total of an option, in decimal.
using OptionScorer = std::function<Text(const Text& option)>;

// Works on list row n - 1: shows "查询中.." in its second column, scores the
// option of its first column and writes the total there, then marks the
// likely answer (MarkAnswer). Nothing is written once the session has been
// silenced.
void ScoringWorker(ControlOperations& controls, const ScoringSession& session, int n,
                   const OptionScorer& score);

}  // namespace qa
