/*
 * Sends fake clicks, key presses and drags through the XTest extension and asks the X server about
 * window geometry and keyboard focus. Each function opens its own connection to the display in
 * DISPLAY, and DisplayPtr closes it on return. The input functions also require XTest and finish
 * with XSync, so the server has processed every event before the connection closes.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qa::test {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Gives a null pointer when there is no display, or when the display lacks XTest (the connection
// is then closed).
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
  // Screen -1 moves the pointer on the current screen; the press and release both happen at that
  // spot.
  XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display.get(), button, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), button, False, CurrentTime);
  XSync(display.get(), False);
  return true;
}

bool PressKeyOnScreen(const char* keysymName) {
  DisplayPtr display = OpenWithXTest();
  if (!display) return false;
  std::vector<KeyCode> codes;
  std::stringstream names(keysymName);
  // Every name is resolved before any key is sent, so an unknown name, or an empty one as in
  // "a++b", sends nothing and gives false. For "Control_L+q" the order is: press Control_L, press
  // q, release q, release Control_L.
  for (std::string name; std::getline(names, name, '+');) {
    const KeySym keysym = XStringToKeysym(name.c_str());
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
  }
  XSync(display.get(), False);
  return true;
}

bool SetKeyOnScreen(const char* keysymName, bool down) {
  DisplayPtr display = OpenWithXTest();
  if (!display) return false;
  const KeySym keysym = XStringToKeysym(keysymName);
  const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display.get(), code, down ? True : False, CurrentTime);
  XSync(display.get(), False);
  return true;
}

bool DragOnScreen(int fromX, int fromY, int toX, int toY) {
  DisplayPtr display = OpenWithXTest();
  if (!display) return false;
  constexpr int kSteps = 4;
  XTestFakeMotionEvent(display.get(), -1, fromX, fromY, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  // Integer steps that land exactly on the target. From 0 to 10 the pointer visits 2, 5, 7 and 10.
  for (int step = 1; step <= kSteps; ++step) {
    XTestFakeMotionEvent(display.get(), -1, fromX + (toX - fromX) * step / kSteps,
                         fromY + (toY - fromY) * step / kSteps, CurrentTime);
  }
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  XSync(display.get(), False);
  return true;
}

bool WindowOnScreen(unsigned long window, ScreenRectangle& out) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return false;
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display.get(), window, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(display.get(), window, root, 0, 0, &x, &y, &child)) {
    return false;
  }
  out = {x, y, static_cast<int>(width), static_cast<int>(height)};
  return true;
}

bool FocusWindowOnScreen(unsigned long window) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return false;
  XSetInputFocus(display.get(), window, RevertToPointerRoot, CurrentTime);
  XSync(display.get(), False);
  return true;
}

unsigned long FocusedWindowOnScreen() {
  DisplayPtr display(XOpenDisplay(nullptr));
  // No display gives 0, the same value as no focus.
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  return focus;
}

}  // namespace qa::test
