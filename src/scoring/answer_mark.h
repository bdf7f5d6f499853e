// The likely answer marked in the list once every option has its count: the
// option found most often beside the question, or, for a question asked in
// the negative, the one found least often.
#pragma once

#include <vector>

#include "controls/control_operations.h"
#include "text/text.h"

namespace qa {

// Which rows to mark, from the results in their second column: the rows with
// the highest count (the lowest when `fewestWins`), every tied row included.
// Nothing is marked while a row shows anything but a count (empty,
// "查询中..", "搜索失败"), nor when every row has the same count.
std::vector<bool> MarkedRows(const std::vector<Text>& results, bool fewestWins);

// Marks the rows of 超级列表框1 as MarkedRows says and unmarks the others.
// Call it where the list cannot change meanwhile (inside Invoke).
void MarkAnswer(ControlOperations& controls, bool fewestWins);

}  // namespace qa
