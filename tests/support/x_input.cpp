#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace qa::test {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenWithXTest() {
  DisplayPtr display(XOpenDisplay(nullptr));
  int event = 0, error = 0, major = 0, minor = 0;
  if (display && !XTestQueryExtension(display.get(), &event, &error, &major, &minor)) {
    display.reset();
  }
  return display;
}

}  // namespace

bool ClickOnScreen(int x, int y, unsigned button) {
  DisplayPtr display = OpenWithXTest();
  if (!display) return false;
  XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display.get(), button, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), button, False, CurrentTime);
  XSync(display.get(), False);
  return true;
}

bool PressKeyOnScreen(const char* keysymName) {
  DisplayPtr display = OpenWithXTest();
  if (!display) return false;
  const KeySym keysym = XStringToKeysym(keysymName);
  const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
  XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
  XSync(display.get(), False);
  return true;
}

}  // namespace qa::test
