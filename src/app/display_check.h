// Whether the window can be shown at all, checked before the window toolkit
// starts: without an X display the program ends with one line that says so
// and how to try it anyway, instead of the toolkit's own abort.
#pragma once

#include <optional>
#include <string>

namespace qa {

// Nothing when the window can be shown: the X display named by DISPLAY
// opens, or the toolkit is told to use a platform other than X11
// (QT_QPA_PLATFORM, or a "-platform" argument, such as offscreen). Otherwise
// the line to print.
std::optional<std::string> NoDisplayLine(int argc, char** argv);

}  // namespace qa
