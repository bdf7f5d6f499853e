// A player at the X server in DISPLAY: finds the windows of another process,
// clicks and types into them with real input events (the XTEST extension),
// reads what they put into the PRIMARY selection, looks at the stacking
// order, and covers them with a window of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _XDisplay Display;

namespace qa::test {

class XPlayer {
 public:
  using WindowId = unsigned long;

  XPlayer();  // connects to the display in DISPLAY
  ~XPlayer();
  XPlayer(const XPlayer&) = delete;
  XPlayer& operator=(const XPlayer&) = delete;
  // False without a display or without the XTEST and XFIXES extensions.
  bool Connected() const { return display_ != nullptr; }

  // Waits until `condition` holds, looking again at each change of the
  // screen (a top-level window created, mapped, unmapped, moved, restacked
  // or destroyed) or of the PRIMARY selection's owner; false when it still
  // does not after `limit`.
  bool Await(const std::function<bool()>& condition, std::chrono::milliseconds limit);

  // The viewable top-level window of process `pid` (its _NET_WM_PID) once it
  // has stayed the same window for `settle` (a toolkit may replace its first
  // window soon after showing it); 0 when there is none within `limit`.
  WindowId WaitForWindowOf(pid_t pid, std::chrono::milliseconds limit,
                           std::chrono::milliseconds settle = std::chrono::seconds(1));
  // Its viewable top-level windows now, bottom to top.
  std::vector<WindowId> WindowsOf(pid_t pid);
  bool Viewable(WindowId window);
  // The viewable top-level window above all others.
  WindowId Topmost();
  // A plain window of the player's own, mapped above all others.
  WindowId Cover(int x, int y, int width, int height);

  // Clicks the first button at x, y of `window`.
  void ClickAt(WindowId window, int x, int y);
  // Presses and releases the key of each keysym name in turn ("a", "End").
  void Press(std::initializer_list<std::string_view> keys);
  // The same with Shift held down.
  void PressWithShift(std::string_view key);
  // Types ASCII letters and digits.
  void Type(std::string_view text);

  // The text of the PRIMARY selection (what a program selected last); nothing
  // when no one holds it or its holder does not answer within `limit`.
  std::optional<std::string> PrimarySelection(std::chrono::milliseconds limit);

 private:
  void Key(std::string_view name, bool down);
  // Waits for the next event until `deadline` and drops every event that
  // came; false when none came.
  bool WaitForEvents(std::chrono::steady_clock::time_point deadline);
  // Waits for input from the X server until `deadline`; false when none came.
  bool WaitForInput(std::chrono::steady_clock::time_point deadline);

  struct Closer {
    void operator()(Display* display) const;
  };
  std::unique_ptr<Display, Closer> display_;
  WindowId requestor_ = 0;  // receives selection answers
};

}  // namespace qa::test
