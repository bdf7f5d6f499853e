// Choosing the receiver by a click on X11: a pointer and keyboard grab on
// a connection of the pick's own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>

#include "capture/mirror_window.h"
#include "capture/mirror_x11_tree.h"
#include "x11/x_error_trap.h"

namespace qa {

using namespace mirror_x11;

struct WindowPick::Connection {
  DisplayPtr display;
  Cursor cursor = 0;
  bool pointerGrabbed = false;
  bool keyboardGrabbed = false;
  // What the button press decided, taken when its release arrives (so the
  // release does not reach the window under the pointer).
  std::optional<State> decided;

  ~Connection() {
    if (!display) return;
    if (keyboardGrabbed) XUngrabKeyboard(display.get(), CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display.get(), CurrentTime);
    if (cursor != 0) XFreeCursor(display.get(), cursor);
    XSync(display.get(), False);
  }
};

WindowPick::WindowPick(const std::vector<WindowHandle>& own)
    : connection_(std::make_unique<Connection>()), own_(own) {
  Connection& c = *connection_;
  c.display = OpenDisplay();
  if (!c.display) return;
  Display* display = c.display.get();
  const Window root = DefaultRootWindow(display);
  c.cursor = XCreateFontCursor(display, XC_crosshair);
  c.pointerGrabbed =
      XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                   GrabModeAsync, None, c.cursor, CurrentTime) == GrabSuccess;
  // Escape needs the keyboard; without it a click still picks or cancels.
  c.keyboardGrabbed =
      XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XSync(display, False);
  if (c.pointerGrabbed) {
    started_ = true;
    state_ = State::kWaiting;
  } else {
    connection_.reset();
  }
}

WindowPick::~WindowPick() = default;

bool WindowPick::Started() const {
  return started_;
}

WindowPick::State WindowPick::Poll() {
  if (state_ != State::kWaiting || !connection_) return state_;
  Connection& c = *connection_;
  Display* display = c.display.get();
  while (state_ == State::kWaiting && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
      state_ = State::kCancelled;
    } else if (event.type == ButtonPress && !c.decided) {
      c.decided = State::kCancelled;
      const Window under = event.xbutton.subwindow;  // the child of the root under the pointer
      if (event.xbutton.button != Button1 || under == 0) continue;
      XErrorTrap trap(display);
      const Window client = ClientWindow(display, under);
      if (client == 0 || trap.Failed() || IsOwnWindow(display, client) ||
          std::find(own_.begin(), own_.end(), WindowHandle{client}) != own_.end()) {
        continue;
      }
      const Client described = DescribeClient(display, client);
      if (trap.Failed() || (described.klass.empty() && described.title.empty())) continue;
      picked_ = ReceiverOf(display, described);
      if (!trap.Failed()) c.decided = State::kPicked;
    } else if (event.type == ButtonRelease && c.decided) {
      state_ = *c.decided;
    }
  }
  if (state_ != State::kWaiting) connection_.reset();  // ends the grabs
  return state_;
}

}  // namespace qa
