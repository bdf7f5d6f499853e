/*
 * Checks, before the toolkit starts, whether the display the chosen platform would use actually
 * answers, and returns nothing if it does or if the platform is neither Wayland nor X11. The
 * platform comes from a -platform or --platform argument, else from QT_QPA_PLATFORM. Otherwise
 * NoDisplayLine returns one error line, naming the display that failed or the variable that is
 * unset, followed by the hint in kTryAnyway.
 */
#include "app/display_check.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace qa {

namespace {

constexpr std::string_view kTryAnyway =
    ". To try it anyway, start it on a virtual display (xvfb-run quizassist), "
    "or run scripts/demo --shot FILE in the source tree.";

// The platform the toolkit is told to use; empty for its default.
std::string_view ChosenPlatform(int argc, char** argv) {
  // The loop stops one short of argc because the value follows the flag, so a trailing flag with
  // no value is ignored; the first match wins.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return argv[i + 1];
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform != nullptr ? std::string_view(platform) : std::string_view();
}

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Whether the Wayland compositor named by WAYLAND_DISPLAY takes a
// connection: its socket is the name itself when absolute, else the name in
// XDG_RUNTIME_DIR (as the Wayland client library looks for it).
bool WaylandDisplayOpens(std::string_view name) {
  std::string path(name);
  if (!name.starts_with('/')) {
    const std::string_view runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  // sun_path must keep room for a terminating zero; the zero-initialised address supplies it after
  // the copy.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The connection only probes that the compositor listens, and is closed at once.
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool XDisplayOpens(std::string_view name) {
  Display* display = XOpenDisplay(std::string(name).c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

std::optional<std::string> NoDisplayLine(int argc, char** argv) {
  const std::string_view platform = ChosenPlatform(argc, argv);
  // An empty platform counts as both; for example "wayland;xcb" gives wayland through starts_with
  // and x11 through the ";xcb" search, while "xcb" gives x11 only.
  const bool wayland = platform.empty() || platform.starts_with("wayland");
  const bool x11 = platform.empty() || platform.starts_with("xcb") ||
                   platform.find(";xcb") != std::string_view::npos;
  if (!wayland && !x11) return std::nullopt;  // offscreen, vnc...

  const std::string_view waylandName = wayland ? Variable("WAYLAND_DISPLAY") : std::string_view();
  const std::string_view xName = x11 ? Variable("DISPLAY") : std::string_view();
  // Wayland is tried first, and either display opening is enough.
  if (!waylandName.empty() && WaylandDisplayOpens(waylandName)) return std::nullopt;
  if (!xName.empty() && XDisplayOpens(xName)) return std::nullopt;
  if (!waylandName.empty()) {
    return "quizassist: cannot open the Wayland display \"" + std::string(waylandName) + "\"" +
           (xName.empty() ? "" : " nor the X display \"" + std::string(xName) + "\"") +
           std::string(kTryAnyway);
  }
  if (!xName.empty()) {
    return "quizassist: cannot open the X display \"" + std::string(xName) + "\"" +
           std::string(kTryAnyway);
  }
  // Here the platform is X11 only, so DISPLAY is the only variable that matters.
  if (!wayland) return "quizassist: no X display (DISPLAY is not set)" + std::string(kTryAnyway);
  if (!x11) {
    return "quizassist: no Wayland display (WAYLAND_DISPLAY is not set)" + std::string(kTryAnyway);
  }
  return "quizassist: no display (neither WAYLAND_DISPLAY nor DISPLAY is set)" +
         std::string(kTryAnyway);
}

}  // namespace qa
