#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

#include "app/display_check.h"

namespace qa {

namespace {

constexpr std::string_view kTryAnyway =
    ". To try it anyway, start it on a virtual display (xvfb-run quizassist), "
    "or run scripts/demo --shot FILE in the source tree.";

// The platform the toolkit is told to use; empty for its default (X11 here).
std::string_view ChosenPlatform(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return argv[i + 1];
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform != nullptr ? std::string_view(platform) : std::string_view();
}

}  // namespace

std::optional<std::string> NoDisplayLine(int argc, char** argv) {
  const std::string_view platform = ChosenPlatform(argc, argv);
  if (!platform.empty() && !platform.starts_with("xcb")) return std::nullopt;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return "quizassist: no X display (DISPLAY is not set)" + std::string(kTryAnyway);
  }
  if (Display* display = XOpenDisplay(name)) {
    XCloseDisplay(display);
    return std::nullopt;
  }
  return "quizassist: cannot open the X display \"" + std::string(name) + "\"" +
         std::string(kTryAnyway);
}

}  // namespace qa
