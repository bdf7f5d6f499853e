// A key combination grabbed on the display for the whole desktop, so that its
// presses reach this program whichever window has the focus. One
// implementation per platform sits behind this header.
#pragma once

#include <cstdint>
#include <memory>

namespace qa {

// The modifier keys of a combination, joined with |.
enum HotkeyModifier : unsigned {
  kHotkeyShift = 1u << 0,
  kHotkeyControl = 1u << 1,
  kHotkeyAlt = 1u << 2,
  kHotkeySuper = 1u << 3,
};

struct HotkeyChord {
  std::uint32_t keysym = 0;  // the key, as an X keysym
  unsigned modifiers = 0;    // HotkeyModifier bits

  friend bool operator==(const HotkeyChord&, const HotkeyChord&) = default;
};

enum class HotkeyGrab {
  kHeld,         // grabbed: its presses arrive from every window
  kTaken,        // another program holds the combination
  kUnavailable,  // no display, or no key of the keyboard gives the keysym
};

class GlobalHotkey {
 public:
  // Grabs `chord` on the display named by DISPLAY, over a connection of its
  // own, with and without Caps Lock and Num Lock, so the lock keys do not
  // stop it. When another program holds any of these the grab is given up.
  explicit GlobalHotkey(HotkeyChord chord);
  // Lets go of the grab and closes the connection.
  ~GlobalHotkey();
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  HotkeyGrab State() const { return state_; }

  // The connection's file descriptor, readable when events may wait (watch
  // it and call TakePresses); -1 unless held.
  int EventDescriptor() const;

  // Reads every event waiting on the connection without blocking; how many
  // presses of the combination were among them. A key held down counts once.
  int TakePresses();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  HotkeyGrab state_ = HotkeyGrab::kUnavailable;
};

}  // namespace qa
