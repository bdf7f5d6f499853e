// The Wayland backend of the receiver's picture: a screen cast through the
// desktop's ScreenCast portal, its frames over PipeWire.
//
// The cast is set up at start (with the restore token of an earlier run the
// desktop casts the same source again without asking; without one it shows
// its chooser) and then kept: the stream holds the newest frame the desktop
// sent (it sends one only when the screen changed), and a search copies its
// picture out of it. A cast
// of a whole monitor is cut to the receiver's rectangle where the
// compositor tells where windows are (sway), else it is the picture as it
// stands. Whatever fails is told in one line, and the next search tries
// again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/receiver_source.h"

namespace qa {

struct ScreenCastHooks {
  // The restore token kept from the last run ([Mirror] cast_token).
  std::string restoreToken;
  // A new restore token to keep (each cast started gives a new one).
  std::function<void(const std::string&)> tokenChanged;
  // What the label says may have changed (a cast started or ended).
  std::function<void()> changed;
};

// Needs a running event loop on the calling thread for the portal's
// answers; Shoot runs that loop while it waits for a cast being set up.
std::unique_ptr<ReceiverSource> MakeScreenCastSource(ScreenCastHooks hooks);

}  // namespace qa
