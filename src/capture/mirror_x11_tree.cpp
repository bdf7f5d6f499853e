// The X11 window tree shared by the receiver's find, copy and pick.
#include "capture/mirror_x11_tree.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <utility>

namespace qa::mirror_x11 {
namespace {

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

}  // namespace

// Xlib keeps what a connection has set up for an extension (MIT-SHM above
// all) in lists that every connection of the process shares, and libXext
// changes them without a lock when a connection first uses the extension and
// when it closes: two threads doing so at once corrupt the heap. Connections
// are therefore opened, set up and closed under this lock.
std::mutex& ConnectionMutex() {
  static std::mutex mutex;
  return mutex;
}

// A connection for a pick, which lives across many calls: only its opening
// and closing take the connection lock.
DisplayPtr OpenDisplay() {
  const std::lock_guard lock(ConnectionMutex());
  return DisplayPtr(XOpenDisplay(nullptr));
}

// The children of a window, bottom of the stacking order first.
std::vector<Window> Children(Display* display, Window window, Window* parent) {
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

}  // namespace qa::mirror_x11
