/*
 * Turns scoring results into row text and answer marks, and collects the counts that concurrent
 * workers report, under one mutex. MarkedRows works on vectors shaped like those Of returns.
 */
#include "scoring/option_counts.h"

#include <algorithm>

namespace qa {

Text CountText(const OptionCount& count) {
  return count.failed ? Text(kSearchFailed) : IntToText(count.occurrences);
}

std::vector<bool> MarkedRows(const std::vector<std::optional<OptionCount>>& counts,
                             bool fewestWins) {
  std::vector<bool> marked(counts.size(), false);
  const bool allCounted = std::all_of(counts.begin(), counts.end(), [](const auto& count) {
    return count.has_value() && !count->failed;
  });
  if (counts.empty() || !allCounted) return marked;
  const auto byOccurrences = [](const auto& a, const auto& b) {
    return a->occurrences < b->occurrences;
  };
  // Both ends come from one pass, and the check above ensures every element has a value, so the
  // dereferences hold.
  const auto [lowest, highest] = std::minmax_element(counts.begin(), counts.end(), byOccurrences);
  // Equal extremes mean every row ties; for example, counts 3, 3, 3 mark nothing.
  if ((*lowest)->occurrences == (*highest)->occurrences) return marked;
  const long long best = fewestWins ? (*lowest)->occurrences : (*highest)->occurrences;
  for (std::size_t i = 0; i < counts.size(); ++i) marked[i] = counts[i]->occurrences == best;
  return marked;
}

void OptionCounts::Report(int row, const OptionCount& count) {
  if (row < 0) return;
  std::lock_guard lock(mutex_);
  // Grows the list so rows may report in any order; rows in between stay empty until they report.
  if (counts_.size() <= static_cast<std::size_t>(row)) counts_.resize(row + 1);
  counts_[row] = count;
}

std::vector<std::optional<OptionCount>> OptionCounts::Of(int rows) const {
  std::lock_guard lock(mutex_);
  // A negative rows gives an empty vector; rows beyond those reported stay empty, and reports past
  // rows are left out.
  std::vector<std::optional<OptionCount>> counts(std::max(rows, 0));
  std::copy_n(counts_.begin(), std::min(counts.size(), counts_.size()), counts.begin());
  return counts;
}

}  // namespace qa
