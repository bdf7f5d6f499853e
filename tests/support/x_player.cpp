/*
 * Drives another process's X windows from one connection held for the player's lifetime. The
 * constructor requires XTEST and XFIXES, and subscribes the root window to top-level structure
 * changes and to PRIMARY owner changes. Await and WaitForWindowOf sleep until one of those events
 * arrives, throw the events away and query the server state again. Input goes through XTest: Key
 * sends without syncing, and its callers sync once at the end. PrimarySelection uses a hidden 1×1
 * window as the target of the selection answer.
 */
#include "x_player.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>

namespace qa::test {

namespace {

// The _NET_WM_PID of a window; 0 when it has none.
pid_t PidOf(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    // Xlib hands back format-32 property items as longs, hence the unsigned long read.
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// Calls `visit` for each child of the root window, bottom to top.
template <typename Visit>
void ForEachTopLevel(Display* display, Visit visit) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists children in stacking order, bottom first; Topmost relies on this by keeping
  // the last viewable one.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) visit(children[i]);
  if (children != nullptr) XFree(children);
}

// Windows of the other process come and go while the player looks at them:
// a request about one that is gone fails quietly instead of ending the test.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

void XPlayer::Closer::operator()(Display* display) const {
  XCloseDisplay(display);
}

XPlayer::XPlayer() : display_(XOpenDisplay(nullptr)) {
  // The handler is process-wide and is installed even when the connection failed.
  XSetErrorHandler(&IgnoreXError);
  int event = 0, error = 0, major = 0, minor = 0;
  if (display_ && (!XTestQueryExtension(display_.get(), &event, &error, &major, &minor) ||
                   !XFixesQueryExtension(display_.get(), &event, &error))) {
    display_.reset();
  }
  if (display_) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    // Never mapped, so it only serves as the requestor window for selection answers.
    requestor_ = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // What Await looks again at: the top-level windows' changes and who owns
    // the PRIMARY selection (a program sets it anew for each selection).
    XSelectInput(display, root, SubstructureNotifyMask);
    XFixesSelectSelectionInput(display, root, XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
  }
}

bool XPlayer::WaitForInput(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd input{ConnectionNumber(display_.get()), POLLIN, 0};
    // The timeout is clamped to 2^30 ms to fit poll's int. A return of 0 or -1 loops back, and the
    // deadline is checked again.
    const int ready = poll(&input, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready > 0) return true;
  }
}

bool XPlayer::WaitForEvents(std::chrono::steady_clock::time_point deadline) {
  Display* display = display_.get();
  // XPending flushes output and reads whatever has arrived; the wait happens only when nothing is
  // queued yet.
  while (XPending(display) == 0) {
    if (!WaitForInput(deadline)) return false;
  }
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  return true;
}

bool XPlayer::Await(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before any wait, and tested once more after the deadline passes.
  while (!condition()) {
    if (!WaitForEvents(deadline)) return condition();
  }
  return true;
}

XPlayer::~XPlayer() = default;

bool XPlayer::Viewable(WindowId window) {
  XWindowAttributes attributes{};
  // A window that is already gone makes XGetWindowAttributes fail (the error is ignored), so it
  // counts as not viewable.
  return XGetWindowAttributes(display_.get(), window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

XPlayer::WindowId XPlayer::WaitForWindowOf(pid_t pid, std::chrono::milliseconds limit,
                                           std::chrono::milliseconds settle) {
  const auto start = std::chrono::steady_clock::now();
  WindowId seen = 0;
  auto seenSince = start;
  for (;;) {
    WindowId found = 0;
    ForEachTopLevel(display_.get(), [&](Window window) {
      // Takes the lowest matching window in the stacking order.
      if (found == 0 && Viewable(window) && PidOf(display_.get(), window) == pid) found = window;
    });
    const auto now = std::chrono::steady_clock::now();
    // Settling example with settle 1 s: window A appears at 0 s and is replaced by B at 0.3 s; B
    // is returned once it is still the match at 1.3 s or later.
    if (found != seen) {
      seen = found;
      seenSince = now;
    } else if (seen != 0 && now - seenSince >= settle) {
      return seen;
    }
    if (now - start >= limit) return 0;
    // Look again at the next change, or once the window has stayed long enough.
    auto until = start + limit;
    // Wakes at the moment the settle time runs out, even if no event comes. WaitForEvents' result
    // is not needed because the loop checks everything again.
    if (seen != 0) until = std::min(until, seenSince + settle);
    WaitForEvents(until);
  }
}

std::vector<XPlayer::WindowId> XPlayer::WindowsOf(pid_t pid) {
  std::vector<WindowId> windows;
  ForEachTopLevel(display_.get(), [&](Window window) {
    if (Viewable(window) && PidOf(display_.get(), window) == pid) windows.push_back(window);
  });
  return windows;
}

XPlayer::WindowId XPlayer::Topmost() {
  WindowId top = 0;
  ForEachTopLevel(display_.get(), [&](Window window) {
    if (Viewable(window)) top = window;
  });
  return top;
}

XPlayer::WindowId XPlayer::Cover(int x, int y, int width, int height) {
  Display* display = display_.get();
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(
      display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
      static_cast<unsigned>(height), 0, BlackPixel(display, screen), WhitePixel(display, screen));
  // XMapRaised maps it on top. XSync ensures the map has been processed before return. The window
  // lasts until the player's connection closes.
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

void XPlayer::ClickAt(WindowId window, int x, int y) {
  Display* display = display_.get();
  int screenX = 0, screenY = 0;
  Window child = 0;
  // Converts window-relative x, y to screen coordinates, because XTest moves the pointer in root
  // coordinates.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY,
                        &child);
  XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

void XPlayer::Key(std::string_view name, bool down) {
  const KeySym keysym = XStringToKeysym(std::string(name).c_str());
  const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_.get(), keysym);
  // An unknown name sends nothing and gives no error.
  if (code != 0) XTestFakeKeyEvent(display_.get(), code, down ? True : False, CurrentTime);
}

void XPlayer::Press(std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    Key(key, true);
    Key(key, false);
  }
  XSync(display_.get(), False);
}

void XPlayer::PressWithShift(std::string_view key) {
  Key("Shift_L", true);
  Key(key, true);
  Key(key, false);
  Key("Shift_L", false);
  XSync(display_.get(), False);
}

void XPlayer::Type(std::string_view text) {
  for (const char c : text) {
    // Each character is looked up as a keysym name of its own, such as "a" or "7".
    const char name[] = {c, '\0'};
    Key(name, true);
    Key(name, false);
  }
  XSync(display_.get(), False);
}

std::optional<std::string> XPlayer::PrimarySelection(std::chrono::milliseconds limit) {
  Display* display = display_.get();
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "QA_PRIMARY", False);
  // The owner is asked to store the text as UTF8_STRING in the QA_PRIMARY property of requestor_,
  // then answers with a SelectionNotify event.
  XConvertSelection(display, XA_PRIMARY, utf8, property, requestor_, CurrentTime);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  XEvent event{};
  // Takes only the SelectionNotify for requestor_ and leaves other events queued. When none is
  // queued, it waits for more data until the deadline.
  while (!XCheckTypedWindowEvent(display, requestor_, SelectionNotify, &event)) {
    if (!WaitForInput(deadline)) return std::nullopt;
  }
  // None means the owner refused, or there was no owner.
  if (event.xselection.property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> text;
  // Reads up to 65536 32-bit units and deletes the property as it reads. Only 8-bit data is taken
  // as text.
  if (XGetWindowProperty(display, requestor_, property, 0, 65536, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      format == 8) {
    text = std::string(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace qa::test
