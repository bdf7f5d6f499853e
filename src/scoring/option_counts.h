// The counts of one search's options as numbers: what each scoring worker
// found, kept by the search so that the likely answer is decided from the
// numbers themselves, and the list rows only show them.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qa {

// What a row shows instead of its total when not one of the search's result
// pages arrived: a count there would claim that the option occurs nowhere.
inline constexpr std::string_view kSearchFailed = "\xCB\xD1\xCB\xF7\xCA\xA7\xB0\xDC";  // 搜索失败

// What scoring found for one option.
struct OptionCount {
  // How often the option occurs in the search's result pages.
  long long occurrences = 0;
  // Not one result page arrived: the count says nothing (and is 0).
  bool failed = false;

  friend bool operator==(const OptionCount&, const OptionCount&) = default;
};

// The text a list row shows for a count: the number in decimal, or
// "搜索失败" when it failed.
Text CountText(const OptionCount& count);

// Which rows to mark as the likely answer, from the counts of the rows in
// order (none: not counted yet): the rows with the highest count (the lowest
// when `fewestWins`), every tied row included. Nothing is marked while a row
// has no count or a failed one, nor when every row has the same count.
std::vector<bool> MarkedRows(const std::vector<std::optional<OptionCount>>& counts,
                             bool fewestWins);

// The counts of one search, by list row, as its scoring workers report them.
// Any thread may use it.
class OptionCounts {
 public:
  void Report(int row, const OptionCount& count);
  // The counts of the first `rows` rows (none for a row not reported yet).
  std::vector<std::optional<OptionCount>> Of(int rows) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<OptionCount>> counts_;
};

}  // namespace qa
