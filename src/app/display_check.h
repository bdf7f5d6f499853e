// Whether the window can be shown at all, checked before the window toolkit
// starts: without a display the program ends with one line that says so and
// how to try it anyway, instead of the toolkit's own abort.
#pragma once

#include <optional>
#include <string>

namespace qa {

// Nothing when the window can be shown: the Wayland display named by
// WAYLAND_DISPLAY or the X display named by DISPLAY opens (only the one of
// the platform the toolkit is told to use, by QT_QPA_PLATFORM or a
// "-platform" argument), or the toolkit is told to use a platform that needs
// neither (offscreen). Otherwise the line to print.
std::optional<std::string> NoDisplayLine(int argc, char** argv);

}  // namespace qa
