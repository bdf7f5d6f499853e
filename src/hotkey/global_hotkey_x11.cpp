// The global hotkey on X11, over Xlib: a passive key grab on the root window.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>

#include "hotkey/global_hotkey.h"
#include "x11/x_error_trap.h"

namespace qa {

namespace {

unsigned XModifiersOf(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kHotkeyShift) mask |= ShiftMask;
  if (modifiers & kHotkeyControl) mask |= ControlMask;
  if (modifiers & kHotkeyAlt) mask |= Mod1Mask;
  if (modifiers & kHotkeySuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bit Num Lock sets on this keyboard; 0 when it sets none.
unsigned NumLockMask(Display* display) {
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
      if (numLock != 0 && code == numLock) {
        mask = 1u << modifier;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

struct GlobalHotkey::Connection {
  explicit Connection(Display* d) : display(d) {}
  ~Connection() {
    if (grabbed) {
      for (unsigned variant : variants) {
        XUngrabKey(display, keycode, modifiers | variant, DefaultRootWindow(display));
      }
      XSync(display, False);
    }
    XCloseDisplay(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display;
  KeyCode keycode = 0;
  unsigned modifiers = 0;
  // The lock-key states grabbed beside the plain one.
  std::array<unsigned, 4> variants{};
  bool grabbed = false;
  bool down = false;  // the key is held: repeats are not presses
};

GlobalHotkey::GlobalHotkey(HotkeyChord chord) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  connection_ = std::make_unique<Connection>(display);
  Connection& c = *connection_;
  c.keycode = chord.keysym == 0 ? 0 : XKeysymToKeycode(display, chord.keysym);
  if (c.keycode == 0) return;
  c.modifiers = XModifiersOf(chord.modifiers);
  const unsigned numLock = NumLockMask(display);
  c.variants = {0u, LockMask, numLock, LockMask | numLock};
  // A repeat of a held key then comes as a press without a release between.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  int error = 0;
  {
    XErrorTrap trap(display);
    for (unsigned variant : c.variants) {
      XGrabKey(display, c.keycode, c.modifiers | variant, DefaultRootWindow(display), False,
               GrabModeAsync, GrabModeAsync);
    }
    c.grabbed = true;  // from now on let go of whichever of them succeeded
    error = trap.Error();
  }
  if (error != 0) {
    state_ = HotkeyGrab::kTaken;
    connection_.reset();
    return;
  }
  state_ = HotkeyGrab::kHeld;
  TakePresses();  // events read while the grab was made wait in Xlib's queue
}

GlobalHotkey::~GlobalHotkey() = default;

int GlobalHotkey::EventDescriptor() const {
  return state_ == HotkeyGrab::kHeld ? ConnectionNumber(connection_->display) : -1;
}

int GlobalHotkey::TakePresses() {
  if (state_ != HotkeyGrab::kHeld) return 0;
  Connection& c = *connection_;
  int presses = 0;
  while (XPending(c.display) > 0) {
    XEvent event;
    XNextEvent(c.display, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    if (event.xkey.keycode != c.keycode) continue;
    if (event.type == KeyPress) {
      if (!c.down) ++presses;
      c.down = true;
    } else {
      c.down = false;
    }
  }
  return presses;
}

}  // namespace qa
