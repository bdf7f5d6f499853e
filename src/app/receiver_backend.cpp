/*
 * Picks the receiver's picture source once: the screen cast source, given the hooks, when
 * WAYLAND_DISPLAY is non-empty, else the X11 source.
 */
#include "app/receiver_backend.h"

#include <cstdlib>

namespace qa {

namespace {

bool InWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace

std::unique_ptr<ReceiverSource> MakeReceiverSource(ScreenCastHooks hooks) {
  if (InWaylandSession()) return MakeScreenCastSource(std::move(hooks));
  return MakeX11ReceiverSource();
}

}  // namespace qa
