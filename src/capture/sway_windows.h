// Where a window stands on a sway desktop, asked of sway over its IPC socket
// (SWAYSOCK, the get_tree request). A screen cast of a whole monitor is cut
// to the receiver's rectangle with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qa {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct SwayWindow {
  ScreenRect area;    // the window's own area, without borders or title bar
  ScreenRect output;  // the output it is on
  std::string appId;  // its Wayland app_id, or its X11 class under XWayland
  std::string title;
};

// The receiver named by `name`, as FindReceiverWindow takes a name on X11:
// the visible window whose app_id (or X11 class or instance) is `name`,
// else one whose title contains it; without a name a window of class
// "CHWindow", else one whose title contains "UxPlay" or whose app_id is
// "scrcpy". Windows of this process are never taken. Nothing when sway does
// not answer (another desktop) or no window matches.
std::optional<SwayWindow> FindSwayWindow(std::string_view name);

// The same over a get_tree reply already read (JSON text), for `ownPid`.
std::optional<SwayWindow> FindInSwayTree(std::string_view treeJson, std::string_view name,
                                         long long ownPid);

}  // namespace qa
