// The mirror window on X11, over Xlib. Every call opens its own connection
// to the display named by DISPLAY and closes it before returning.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/make_bitmap.h"
#include "capture/mirror_window.h"
#include "x11/x_error_trap.h"

namespace qa {
namespace {

constexpr std::string_view kMirrorClass = "CHWindow";

// Xlib keeps what a connection has set up for an extension (MIT-SHM above
// all) in lists that every connection of the process shares, and libXext
// changes them without a lock when a connection first uses the extension and
// when it closes: two threads doing so at once corrupt the heap. Connections
// are therefore opened, set up and closed under this lock.
std::mutex& ConnectionMutex() {
  static std::mutex mutex;
  return mutex;
}

struct DisplayCloser {
  void operator()(Display* display) const {
    const std::lock_guard lock(ConnectionMutex());
    XCloseDisplay(display);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// A connection for a pick, which lives across many calls: only its opening
// and closing take the connection lock.
DisplayPtr OpenDisplay() {
  const std::lock_guard lock(ConnectionMutex());
  return DisplayPtr(XOpenDisplay(nullptr));
}

// A connection for one call, which holds the connection lock from opening to
// closing (the calls take a few milliseconds; the window's thread makes them).
class CallConnection {
 public:
  CallConnection() : lock_(ConnectionMutex()), display_(XOpenDisplay(nullptr)) {}
  ~CallConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  CallConnection(const CallConnection&) = delete;
  CallConnection& operator=(const CallConnection&) = delete;

  Display* get() const { return display_; }
  explicit operator bool() const { return display_ != nullptr; }

 private:
  std::lock_guard<std::mutex> lock_;
  Display* display_;
};

// The children of a window, bottom of the stacking order first.
std::vector<Window> Children(Display* display, Window window, Window* parent = nullptr) {
  Window root = 0, parentWindow = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parentWindow, &list, &count)) return {};
  std::unique_ptr<Window, XFreeDeleter> owned(list);
  if (parent != nullptr) *parent = parentWindow;
  return std::vector<Window>(list, list + count);
}

// Whether the window carries WM_CLASS (an application's window does, a
// window manager's frame does not).
bool HasClassHint(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  std::unique_ptr<char, XFreeDeleter> instance(hint.res_name), klass(hint.res_class);
  return true;
}

// A property's raw bytes and type; type None when the window lacks it.
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

Property ReadProperty(Display* display, Window window, Atom name, long maxLongs = 1024) {
  Property property;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, maxLongs, False, AnyPropertyType, &property.type,
                         &property.format, &count, &after, &data) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (data != nullptr && property.format > 0) {
    // Xlib hands 32-bit items over as longs.
    const std::size_t itemSize = property.format == 32 ? sizeof(long) : property.format / 8;
    property.bytes.assign(reinterpret_cast<const char*>(data), count * itemSize);
  }
  return property;
}

Atom AtomOf(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// The title as UTF-8: _NET_WM_NAME, else WM_NAME (Latin-1 when its type is
// STRING; other encodings are taken as they are).
std::string Title(Display* display, Window window) {
  const Property netName = ReadProperty(display, window, AtomOf(display, "_NET_WM_NAME"));
  if (netName.type != None && !netName.bytes.empty()) return netName.bytes;
  const Property name = ReadProperty(display, window, XA_WM_NAME);
  return name.type == XA_STRING ? Latin1ToUtf8(name.bytes) : name.bytes;
}

// The application's window inside a child of the root. A window manager
// marks it with WM_STATE (its frames carry none); without one, the nearest
// window that names itself by WM_CLASS or a title. 0 when there is none.
Window ClientWindow(Display* display, Window topLevel) {
  constexpr int kMaxDepth = 4;
  const Atom wmState = AtomOf(display, "WM_STATE");
  std::deque<std::pair<Window, int>> pending{{topLevel, 0}};
  std::vector<Window> visited;
  while (!pending.empty()) {
    auto [window, depth] = pending.front();
    pending.pop_front();
    if (ReadProperty(display, window, wmState, 0).type != None) return window;
    visited.push_back(window);
    if (depth == kMaxDepth) continue;
    const std::vector<Window> children = Children(display, window);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      pending.emplace_back(*it, depth + 1);
    }
  }
  for (const Window window : visited) {
    if (HasClassHint(display, window) || !Title(display, window).empty()) return window;
  }
  return 0;
}

// An application's top-level window and what names it.
struct Client {
  Window window = 0;
  std::string instance, klass, title;
};

Client DescribeClient(Display* display, Window window) {
  Client client{window, {}, {}, Title(display, window)};
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint)) {
    std::unique_ptr<char, XFreeDeleter> instance(hint.res_name), klass(hint.res_class);
    if (hint.res_name != nullptr) client.instance = hint.res_name;
    if (hint.res_class != nullptr) client.klass = hint.res_class;
  }
  return client;
}

// The applications' top-level windows, the top of the stacking order first.
std::vector<Client> Clients(Display* display) {
  std::vector<Client> clients;
  const std::vector<Window> topLevels = Children(display, DefaultRootWindow(display));
  for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
    const Window client = ClientWindow(display, *it);
    if (client != 0) clients.push_back(DescribeClient(display, client));
  }
  return clients;
}

bool HasClass(const Client& client, std::string_view name) {
  return !name.empty() && (client.instance == name || client.klass == name);
}

bool TitleContains(const Client& client, std::string_view part) {
  return !part.empty() && client.title.find(part) != std::string::npos;
}

// Whether the window belongs to this process (by the _NET_WM_PID toolkits set).
bool IsOwnWindow(Display* display, Window window) {
  const Property pid = ReadProperty(display, window, AtomOf(display, "_NET_WM_PID"), 1);
  if (pid.type != XA_CARDINAL || pid.format != 32 || pid.bytes.size() < sizeof(long)) return false;
  long value = 0;
  std::memcpy(&value, pid.bytes.data(), sizeof value);
  return value == static_cast<long>(::getpid());
}

// The first client, top of the stacking order first, that `matches` and is
// not this process's.
template <typename Matches>
const Client* FindClient(Display* display, const std::vector<Client>& clients, Matches matches) {
  for (const Client& client : clients) {
    if (matches(client) && !IsOwnWindow(display, client.window)) return &client;
  }
  return nullptr;
}

// A found receiver: its first child (the top of the stacking order), or its
// own area when it has none.
ReceiverWindow ReceiverOf(Display* display, const Client& client) {
  ReceiverWindow receiver;
  receiver.topLevel = client.window;
  receiver.windowClass = client.klass;
  receiver.title = client.title;
  const std::vector<Window> children = Children(display, client.window);
  receiver.window = children.empty() ? client.window : children.back();
  receiver.clientArea = children.empty();
  return receiver;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window that makes up the outer rectangle: for an application's
// top-level window the child of the root that holds it (the window manager's
// frame, or the window itself when it is not framed); for any other window
// the window itself.
Window OuterWindow(Display* display, Window window) {
  if (!HasClassHint(display, window)) return window;
  const Window root = DefaultRootWindow(display);
  Window outer = window;
  for (int depth = 0; depth < 16; ++depth) {
    Window parent = 0;
    Children(display, outer, &parent);
    if (parent == 0) return window;
    if (parent == root) return outer;
    if (HasClassHint(display, parent)) return window;  // inside another application window
    outer = parent;
  }
  return window;
}

std::optional<Rect> OuterRect(Display* display, Window window, XErrorTrap& trap) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || trap.Failed()) return std::nullopt;
  const Window outer = OuterWindow(display, window);
  if (outer != window && (!XGetWindowAttributes(display, outer, &attributes) || trap.Failed())) {
    return std::nullopt;
  }
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, outer, DefaultRootWindow(display), 0, 0, &x, &y, &child) ||
      trap.Failed()) {
    return std::nullopt;
  }
  const int border = attributes.border_width;
  return Rect{x - border, y - border, attributes.width + 2 * border,
              attributes.height + 2 * border};
}

// Position of the lowest set bit and the width of the mask, for scaling a
// colour channel of any visual to 8 bits.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    max = mask >> shift;
  }
  std::uint8_t Of(unsigned long pixel, unsigned long mask) const {
    if (max == 0) return 0;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
  }
};

// Copies the image into the BMP file `bitmap` of width x height, its
// top-left pixel to dx, dy; each pixel as blue, green, red, 0.
void CopyPixels(const XImage& image, Bytes& bitmap, int width, int height, int dx, int dy) {
  const bool nativeBgrx = std::endian::native == std::endian::little &&
                          image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                          image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 &&
                          image.blue_mask == 0xFF;
  const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
  XImage& source = const_cast<XImage&>(image);  // XGetPixel takes a non-const image
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* out = Bitmap32Row(bitmap, width, height, dy + y) + 4 * dx;
    if (nativeBgrx) {
      const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(image.data) +
                               static_cast<std::size_t>(y) * image.bytes_per_line;
      // One pass: each pixel's word with its fourth byte cleared.
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t word;
        std::memcpy(&word, in + 4 * x, 4);
        word &= 0x00FFFFFFu;
        std::memcpy(out + 4 * x, &word, 4);
      }
      continue;
    }
    for (int x = 0; x < image.width; ++x, out += 4) {
      const unsigned long pixel = XGetPixel(&source, x, y);
      out[0] = blue.Of(pixel, image.blue_mask);
      out[1] = green.Of(pixel, image.green_mask);
      out[2] = red.Of(pixel, image.red_mask);
    }
  }
}

int PelsPerMeter(int pixels, int millimetres) {
  return millimetres > 0 ? static_cast<int>(pixels * 1000LL / millimetres) : 0;
}

// The shared-memory segment screenshots are copied through, kept for the
// whole process: the pages of a new segment for every copy of a phone-sized
// window cost the kernel more than the copy itself. Marked for removal as
// soon as it is made, so it goes with the process however that ends.
class SharedSegment {
 public:
  static SharedSegment& Instance() {
    static SharedSegment segment;
    return segment;
  }
  ~SharedSegment() { Release(); }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  std::mutex& Mutex() { return mutex_; }
  // A segment of at least `size` bytes, or false; call with Mutex() held.
  bool Reserve(std::size_t size, int& id, char*& address) {
    if (size > size_) {
      Release();
      id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      if (id_ < 0) return false;
      void* at = shmat(id_, nullptr, 0);
      shmctl(id_, IPC_RMID, nullptr);
      if (at == reinterpret_cast<void*>(-1)) {
        id_ = -1;
        return false;
      }
      address_ = static_cast<char*>(at);
      size_ = size;
    }
    id = id_;
    address = address_;
    return true;
  }

 private:
  SharedSegment() = default;
  void Release() {
    if (address_ != nullptr) shmdt(address_);
    address_ = nullptr;
    id_ = -1;
    size_ = 0;
  }

  std::mutex mutex_;
  int id_ = -1;
  char* address_ = nullptr;
  std::size_t size_ = 0;
};

// An image of the root window's depth in the shared segment, which the X
// server fills (MIT-SHM). Unusable (Get gives null) when the server lacks
// the extension or cannot reach the segment (a server on another machine).
class SharedImage {
 public:
  SharedImage(Display* display, int width, int height, XErrorTrap& trap)
      : lock_(SharedSegment::Instance().Mutex()), display_(display), trap_(trap) {
    if (!XShmQueryExtension(display_)) return;
    const int screen = DefaultScreen(display_);
    image_.reset(XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap,
                                 nullptr, &info_, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height)));
    if (!image_) return;
    const std::size_t size = static_cast<std::size_t>(image_->bytes_per_line) * image_->height;
    if (!SharedSegment::Instance().Reserve(size, info_.shmid, info_.shmaddr)) return;
    image_->data = info_.shmaddr;
    info_.readOnly = False;
    attached_ = XShmAttach(display_, &info_) && !trap_.Failed();
    if (!attached_) trap_.Clear();  // the fallback copies through the socket
  }
  // The detach goes out with the connection's next round trip; the pixels
  // have been copied by then.
  ~SharedImage() {
    if (attached_) XShmDetach(display_, &info_);
    if (image_) image_->data = nullptr;  // the segment's, not Xlib's to free
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // The root window's pixels from left, top; null when that failed.
  const XImage* Get(int left, int top) {
    if (!attached_) return nullptr;
    // A request with a reply fails by getting none: no sync needed.
    if (!XShmGetImage(display_, DefaultRootWindow(display_), image_.get(), left, top, AllPlanes)) {
      trap_.Clear();
      return nullptr;
    }
    return image_.get();
  }

 private:
  std::lock_guard<std::mutex> lock_;  // the segment is used by one copy at a time
  Display* display_;
  XErrorTrap& trap_;
  XShmSegmentInfo info_{0, -1, nullptr, False};
  ImagePtr image_;
  bool attached_ = false;
};

// What the screen shows in `rect`; the parts off the screen stay black.
Bytes GrabScreen(Display* display, const Rect& rect, XErrorTrap& trap) {
  const int screen = DefaultScreen(display);
  const int screenWidth = DisplayWidth(display, screen);
  const int screenHeight = DisplayHeight(display, screen);
  Bytes bitmap = BlankBitmap32(rect.width, rect.height,
                               PelsPerMeter(screenWidth, DisplayWidthMM(display, screen)),
                               PelsPerMeter(screenHeight, DisplayHeightMM(display, screen)));
  if (bitmap.empty()) return bitmap;

  // Only the part on the screen is read: the server refuses a rectangle
  // that reaches past the edge of the root window.
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, screenWidth);
  const int bottom = std::min(rect.y + rect.height, screenHeight);
  if (left >= right || top >= bottom) return bitmap;
  const int width = right - left, height = bottom - top;
  // Through shared memory when the server can: a phone-sized window is some
  // 10 MB, which the socket takes several times as long to carry.
  SharedImage shared(display, width, height, trap);
  if (const XImage* image = shared.Get(left, top)) {
    CopyPixels(*image, bitmap, rect.width, rect.height, left - rect.x, top - rect.y);
    return bitmap;
  }
  ImagePtr image(XGetImage(display, DefaultRootWindow(display), left, top,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                           ZPixmap));
  if (!image || trap.Failed()) return {};
  CopyPixels(*image, bitmap, rect.width, rect.height, left - rect.x, top - rect.y);
  return bitmap;
}

}  // namespace

namespace {

// The "CHWindow" receiver's first child; 0 when it has none, and
// std::nullopt when there is no such window.
std::optional<Window> MirrorChild(Display* display, const std::vector<Client>& clients,
                                  XErrorTrap& trap) {
  const Client* mirror =
      FindClient(display, clients, [](const Client& c) { return HasClass(c, kMirrorClass); });
  if (mirror == nullptr) return std::nullopt;
  const std::vector<Window> children = Children(display, mirror->window);
  if (children.empty() || trap.Failed()) return Window{0};
  return children.back();  // the top of the stacking order
}

}  // namespace

WindowHandle FindMirrorWindow() {
  const CallConnection display;
  if (!display) return 0;
  XErrorTrap trap(display.get());
  return MirrorChild(display.get(), Clients(display.get()), trap).value_or(0);
}

ReceiverWindow FindReceiverWindow(std::string_view name) {
  const CallConnection display;
  if (!display) return {};
  XErrorTrap trap(display.get());
  const std::vector<Client> clients = Clients(display.get());
  const Client* found = nullptr;
  if (name.empty()) {
    if (const std::optional<Window> child = MirrorChild(display.get(), clients, trap)) {
      if (*child == 0) return {};  // a "CHWindow" without a child: the whole screen
      const Client* mirror = FindClient(display.get(), clients,
                                        [](const Client& c) { return HasClass(c, kMirrorClass); });
      ReceiverWindow receiver = ReceiverOf(display.get(), *mirror);
      receiver.window = *child;
      return receiver;
    }
    found = FindClient(display.get(), clients, [](const Client& c) {
      return TitleContains(c, kUxPlayTitle) || HasClass(c, kScrcpyClass);
    });
  } else {
    found =
        FindClient(display.get(), clients, [name](const Client& c) { return HasClass(c, name); });
    if (found == nullptr) {
      found = FindClient(display.get(), clients,
                         [name](const Client& c) { return TitleContains(c, name); });
    }
  }
  if (found == nullptr) return {};
  ReceiverWindow receiver = ReceiverOf(display.get(), *found);
  if (trap.Failed()) return {};
  return receiver;
}

Bytes ScreenshotReceiver(const ReceiverWindow& receiver) {
  return receiver.window != 0 && receiver.clientArea ? ScreenshotClientArea(receiver.window)
                                                     : ScreenshotWindow(receiver.window);
}

Bytes ScreenshotClientArea(WindowHandle handle) {
  const CallConnection display;
  if (!display || handle == 0) return {};
  XErrorTrap trap(display.get());
  const auto window = static_cast<Window>(handle);
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  // Both have replies, so a failure shows in their result.
  if (!XGetWindowAttributes(display.get(), window, &attributes) ||
      !XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y,
                             &child)) {
    return {};
  }
  return GrabScreen(display.get(), {x, y, attributes.width, attributes.height}, trap);
}

std::string ReceiverName(const ReceiverWindow& receiver) {
  return receiver.windowClass.empty() ? receiver.title : receiver.windowClass;
}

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

Bytes ScreenshotWindow(WindowHandle handle) {
  const CallConnection display;
  if (!display) return {};
  XErrorTrap trap(display.get());
  Rect rect;
  if (handle == 0) {
    const int screen = DefaultScreen(display.get());
    rect = {0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
  } else {
    const std::optional<Rect> outer = OuterRect(display.get(), static_cast<Window>(handle), trap);
    if (!outer) return {};
    rect = *outer;
  }
  return GrabScreen(display.get(), rect, trap);
}

}  // namespace qa
