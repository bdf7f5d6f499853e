// Copying what the screen shows of a window on X11, over Xlib (through
// MIT-SHM where the server offers it). Every call opens its own connection
// to the display named by DISPLAY and closes it before returning.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/make_bitmap.h"
#include "capture/mirror_window.h"
#include "capture/mirror_x11_tree.h"
#include "x11/x_error_trap.h"

namespace qa {

using namespace mirror_x11;

namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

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
