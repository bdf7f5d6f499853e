// The likely answer marked in the list once every option has its count: the
// option found most often beside the question, or, for a question asked in
// the negative, the one found least often.
#pragma once

#include "controls/control_operations.h"
#include "scoring/option_counts.h"

namespace qa {

// Marks the rows of 超级列表框1 that MarkedRows picks from the search's
// `counts`, and unmarks the others. Call it where the list cannot change
// meanwhile (inside Invoke).
void MarkAnswer(ControlOperations& controls, const OptionCounts& counts, bool fewestWins);

}  // namespace qa
