// Finding the phone-mirroring receiver's window and copying what the screen
// shows of it. One implementation per platform sits behind this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qa {

// A native window id; 0 names no window.
using WindowHandle = std::uint64_t;

// The window that shows the phone: the first child (the top of the stacking
// order) of the top-level window of class "CHWindow", whatever its title, and
// also when a window manager has framed it. 0 when there is no such window or
// it has no child window.
WindowHandle FindMirrorWindow();

// A 32-bit bottom-up BMP of what the screen shows in the window's outer
// rectangle (its border, and a window manager's frame around a top-level
// window, included): parts covered by other windows show what covers them,
// parts off the screen are black. For handle 0 the whole screen; for a handle
// that names no window, and when there is no display, empty Bytes.
Bytes ScreenshotWindow(WindowHandle handle);

// The same of the window's own area only: without its border and without a
// window manager's frame.
Bytes ScreenshotClientArea(WindowHandle handle);

// The receiver a search copies, and what names it.
struct ReceiverWindow {
  // The window whose picture is copied: the receiver's first child, or the
  // receiver itself when it has none. 0: no receiver, the whole screen.
  WindowHandle window = 0;
  // Copy only the window's own area (a receiver without a child window: its
  // frame and title bar are no part of the phone's picture).
  bool clientArea = false;
  // The receiver's top-level window (the application's, not a window
  // manager's frame), its WM_CLASS class and its title (UTF-8).
  WindowHandle topLevel = 0;
  std::string windowClass;
  std::string title;
};

// The names a receiver is known by when none is configured, after the
// "CHWindow" of FindMirrorWindow: the Linux AirPlay receiver's title and the
// Android mirror's class.
inline constexpr std::string_view kUxPlayTitle = "UxPlay";
inline constexpr std::string_view kScrcpyClass = "scrcpy";

// The receiver named by `name`: the top-level window (nearest the top of the
// stacking order) whose WM_CLASS instance or class is `name`, else the one
// whose title contains it. Without a name: the "CHWindow" window exactly as
// FindMirrorWindow finds it (its first child, or the whole screen when it has
// none); when there is none, a window whose title contains "UxPlay" or whose
// class is "scrcpy". Windows of this process are never taken. No window
// found: window 0, the whole screen.
ReceiverWindow FindReceiverWindow(std::string_view name);

// The picture of the receiver: ScreenshotClientArea or ScreenshotWindow of
// its window, as it asks; the whole screen for window 0.
Bytes ScreenshotReceiver(const ReceiverWindow& receiver);

// Choosing the receiver with the mouse: while it lasts the pointer is a
// cross over every window and the next click picks the top-level window
// under it; Escape, a click on one of `own` windows (this program's) or on
// no window cancels. Holds its own display connection; the grabs end when it
// is destroyed.
class WindowPick {
 public:
  enum class State { kWaiting, kPicked, kCancelled };

  explicit WindowPick(const std::vector<WindowHandle>& own);
  ~WindowPick();
  WindowPick(const WindowPick&) = delete;
  WindowPick& operator=(const WindowPick&) = delete;

  // False when the pointer could not be grabbed (another program holds it,
  // or there is no display): the pick is then cancelled from the start.
  bool Started() const;
  // Handles the clicks and keys that arrived, without waiting.
  State Poll();
  // The picked window (its topLevel, class and title) once Poll said kPicked.
  const ReceiverWindow& Picked() const { return picked_; }

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::vector<WindowHandle> own_;
  bool started_ = false;
  State state_ = State::kCancelled;
  ReceiverWindow picked_;
};

// The name to keep for a picked window: its class, or its title when it has
// no class.
std::string ReceiverName(const ReceiverWindow& receiver);

}  // namespace qa
