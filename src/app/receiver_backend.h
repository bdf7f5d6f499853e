// Which backend takes the receiver's picture, chosen once at start: in a
// Wayland session (WAYLAND_DISPLAY set, whichever platform Qt runs the
// window on) the desktop's screen cast, since there an X11 program sees
// none of the other programs' windows; else X11.
#pragma once

#include <memory>

#include "capture/receiver_source.h"
#include "capture/receiver_source_cast.h"

namespace qa {

std::unique_ptr<ReceiverSource> MakeReceiverSource(ScreenCastHooks hooks);

}  // namespace qa
