/*
 * Puts one process-wide Xlib error handler in place for the life of a trap, and a global mutex
 * lets only one trap live at a time. The handler keeps the first error code of the trapped display
 * and passes any other display's errors to the handler it replaced.
 */
#include "x11/x_error_trap.h"

#include <atomic>

namespace qa {

namespace {

std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<int> trappedError{0};
std::atomic<XErrorHandler> previousHandler{nullptr};

std::mutex& TrapMutex() {
  static std::mutex mutex;
  return mutex;
}

int RecordError(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay.load()) {
    // Only the first error is kept; later ones are dropped until Clear.
    if (trappedError.load() == 0) trappedError.store(event->error_code);
    return 0;
  }
  XErrorHandler previous = previousHandler.load();
  return previous != nullptr ? previous(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : lock_(TrapMutex()), display_(display) {
  // Syncing first sends errors of requests made before the trap to the old handler, not into this
  // trap.
  XSync(display_, False);
  trappedError.store(0);
  trappedDisplay.store(display_);
  previousHandler.store(XSetErrorHandler(RecordError));
}

XErrorTrap::~XErrorTrap() {
  // Syncing before restoring keeps errors of the trap's own requests recorded here instead of
  // reaching the previous handler.
  XSync(display_, False);
  XSetErrorHandler(previousHandler.load());
  trappedDisplay.store(nullptr);
}

int XErrorTrap::Error() {
  XSync(display_, False);
  return trappedError.load();
}

void XErrorTrap::Clear() {
  XSync(display_, False);
  trappedError.store(0);
}

}  // namespace qa
