// Failed X requests as results instead of the end of the process.
//
// Xlib reports a failed request (a window that no longer exists, a key that
// another client holds) to one process-wide handler whose default ends the
// process. While an XErrorTrap lives, a handler that records the errors of
// its display is in place; errors of any other display go on to the handler
// that was there before. The handler is process-wide, so the traps of all
// threads take turns: one at a time.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace qa {

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // The code of the first error since the trap was set or cleared (0: none),
  // once the server has answered every request sent so far.
  int Error();
  bool Failed() { return Error() != 0; }
  // Forgets an error that has been dealt with.
  void Clear();

 private:
  std::lock_guard<std::mutex> lock_;
  Display* display_;
};

}  // namespace qa
