// The X11 window tree as the receiver's find, copy and pick see it: the
// display connections (opened under one lock), the applications' top-level
// windows and what names them. Shared by the X11 files of the mirror window
// only; nothing else includes it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/mirror_window.h"

namespace qa::mirror_x11 {

// The lock every display connection is opened, set up and closed under.
std::mutex& ConnectionMutex();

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

// A connection for a pick, which lives across many calls: only its opening
// and closing take the connection lock.
DisplayPtr OpenDisplay();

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
std::vector<Window> Children(Display* display, Window window, Window* parent = nullptr);

// Whether the window carries WM_CLASS (an application's window does, a
// window manager's frame does not).
bool HasClassHint(Display* display, Window window);

// The application's window inside a child of the root; 0 when there is none.
Window ClientWindow(Display* display, Window topLevel);

// An application's top-level window and what names it.
struct Client {
  Window window = 0;
  std::string instance, klass, title;
};

Client DescribeClient(Display* display, Window window);

// The applications' top-level windows, the top of the stacking order first.
std::vector<Client> Clients(Display* display);

bool HasClass(const Client& client, std::string_view name);
bool TitleContains(const Client& client, std::string_view part);

// Whether the window belongs to this process (by the _NET_WM_PID toolkits set).
bool IsOwnWindow(Display* display, Window window);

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
ReceiverWindow ReceiverOf(Display* display, const Client& client);

}  // namespace qa::mirror_x11
