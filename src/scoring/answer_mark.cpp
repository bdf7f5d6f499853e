/*
 * Marks the rows that MarkedRows picks from the counts for the list's current row count, and
 * unmarks the rest.
 */
#include "scoring/answer_mark.h"

namespace qa {

void MarkAnswer(ControlOperations& controls, const OptionCounts& counts, bool fewestWins) {
  const int rows = controls.RowCount();
  const std::vector<bool> marked = MarkedRows(counts.Of(rows), fewestWins);
  for (int row = 0; row < rows; ++row) controls.SetRowMarked(row, marked[row]);
}

}  // namespace qa
