// Finding the receiver's window on X11, over Xlib. Every call opens its own
// connection to the display named by DISPLAY and closes it before returning.
#include <X11/Xlib.h>

#include <optional>
#include <string_view>
#include <vector>

#include "capture/mirror_window.h"
#include "capture/mirror_x11_tree.h"
#include "x11/x_error_trap.h"

namespace qa {

using namespace mirror_x11;

namespace {

constexpr std::string_view kMirrorClass = "CHWindow";

// The "CHWindow" receiver's first child; 0 when it has none, and
// std::nullopt when there is no such window.
std::optional<Window> MirrorChild(Display* display, const std::vector<Client>& clients,
                                  XErrorTrap& trap) {
  const Client* mirror =
      FindClient(display, clients, [](const Client& c) { return HasClass(c, kMirrorClass); });
  if (mirror == nullptr) return std::nullopt;
  const std::vector<Window> children = Children(display, mirror->window);
  if (children.empty() || trap.Failed()) return Window{0};
  return children.back();  // the top of the stacking order
}

}  // namespace

WindowHandle FindMirrorWindow() {
  const CallConnection display;
  if (!display) return 0;
  XErrorTrap trap(display.get());
  return MirrorChild(display.get(), Clients(display.get()), trap).value_or(0);
}

ReceiverWindow FindReceiverWindow(std::string_view name) {
  const CallConnection display;
  if (!display) return {};
  XErrorTrap trap(display.get());
  const std::vector<Client> clients = Clients(display.get());
  const Client* found = nullptr;
  if (name.empty()) {
    if (const std::optional<Window> child = MirrorChild(display.get(), clients, trap)) {
      if (*child == 0) return {};  // a "CHWindow" without a child: the whole screen
      const Client* mirror = FindClient(display.get(), clients,
                                        [](const Client& c) { return HasClass(c, kMirrorClass); });
      ReceiverWindow receiver = ReceiverOf(display.get(), *mirror);
      receiver.window = *child;
      return receiver;
    }
    found = FindClient(display.get(), clients, [](const Client& c) {
      return TitleContains(c, kUxPlayTitle) || HasClass(c, kScrcpyClass);
    });
  } else {
    found =
        FindClient(display.get(), clients, [name](const Client& c) { return HasClass(c, name); });
    if (found == nullptr) {
      found = FindClient(display.get(), clients,
                         [name](const Client& c) { return TitleContains(c, name); });
    }
  }
  if (found == nullptr) return {};
  ReceiverWindow receiver = ReceiverOf(display.get(), *found);
  if (trap.Failed()) return {};
  return receiver;
}

std::string ReceiverName(const ReceiverWindow& receiver) {
  return receiver.windowClass.empty() ? receiver.title : receiver.windowClass;
}

}  // namespace qa
