#include "scoring/answer_mark.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace qa {

namespace {

// A count as the workers write it: decimal digits and nothing else.
std::optional<long long> CountOf(const Text& result) {
  if (result.empty() ||
      !std::all_of(result.begin(), result.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long count = 0;
  const auto [end, error] = std::from_chars(result.data(), result.data() + result.size(), count);
  if (error != std::errc() || end != result.data() + result.size()) return std::nullopt;
  return count;
}

}  // namespace

std::vector<bool> MarkedRows(const std::vector<Text>& results, bool fewestWins) {
  std::vector<bool> marked(results.size(), false);
  std::vector<long long> counts;
  for (const Text& result : results) {
    const std::optional<long long> count = CountOf(result);
    if (!count) return marked;
    counts.push_back(*count);
  }
  if (counts.empty()) return marked;
  const auto [lowest, highest] = std::minmax_element(counts.begin(), counts.end());
  if (*lowest == *highest) return marked;
  const long long best = fewestWins ? *lowest : *highest;
  for (std::size_t i = 0; i < counts.size(); ++i) marked[i] = counts[i] == best;
  return marked;
}

void MarkAnswer(ControlOperations& controls, bool fewestWins) {
  const int rows = controls.RowCount();
  std::vector<Text> results;
  for (int row = 0; row < rows; ++row) results.push_back(controls.GetCellText(row, 1));
  const std::vector<bool> marked = MarkedRows(results, fewestWins);
  for (int row = 0; row < rows; ++row) controls.SetRowMarked(row, marked[row]);
}

}  // namespace qa
