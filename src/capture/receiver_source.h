// The receiver's picture, whatever the desktop: one interface with one
// backend per kind of session, chosen once at start (app/). On X11 the
// receiver's window is found and copied from the screen; in a Wayland
// session the desktop casts it through the screen-cast portal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/mirror_window.h"
#include "text/text.h"

namespace qa {

// One search's picture of the receiver.
struct ReceiverShot {
  // A 32-bit bottom-up BMP; empty when there is no picture.
  Bytes picture;
  // What was copied; window 0: the whole screen.
  ReceiverWindow receiver;
  // When the picture could not be taken: one line for 识别编辑框 (UTF-8,
  // without line break) saying what happened and what to do.
  std::string problem;
};

// A choice of the receiver under way ("选择投屏窗口").
class ReceiverChoice {
 public:
  enum class State { kWaiting, kPicked, kCancelled };
  virtual ~ReceiverChoice() = default;
  // Looks at what happened since, without waiting.
  virtual State Poll() = 0;
  // Once picked: the name to keep in [Mirror] window, empty when the choice
  // names no window (the desktop's own chooser keeps it).
  virtual std::string PickedName() const = 0;
};

class ReceiverSource {
 public:
  virtual ~ReceiverSource() = default;
  // The picture of the receiver that `name` names ([Mirror] window, UTF-8;
  // empty: the known receivers). Runs on the window's thread.
  virtual ReceiverShot Shoot(const std::string& name) = 0;
  // Starts choosing the receiver; `own` are this program's windows. Null
  // when no choice can start (it then ends unpicked at once).
  virtual std::unique_ptr<ReceiverChoice> Choose(const std::vector<WindowHandle>& own) = 0;
  // The text under "选择投屏窗口" naming the receiver that `name` names.
  virtual std::string Label(const std::string& name) const = 0;
};

// The X11 backend: the receiver's window found by its name and copied from
// the screen, picked by a click.
std::unique_ptr<ReceiverSource> MakeX11ReceiverSource();

}  // namespace qa
