#include "capture/sway_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace qa {
namespace {

// A view of sway's get_tree reply: `rect` is the container, `window_rect`
// the window's own area inside it (here below a 20-pixel title bar).
std::string View(const std::string& type, long long pid, const std::string& appId,
                 const std::string& title, int x, int y, bool visible = true,
                 const std::string& x11Class = "") {
  const std::string app = appId.empty() ? "null" : "\"" + appId + "\"";
  const std::string x11 = x11Class.empty() ? ""
                                           : ",\"window_properties\":{\"class\":\"" + x11Class +
                                                 "\",\"instance\":\"" + x11Class + "\"}";
  return "{\"type\":\"" + type + "\",\"pid\":" + std::to_string(pid) + ",\"app_id\":" + app +
         ",\"name\":\"" + title + "\",\"visible\":" + (visible ? "true" : "false") +
         ",\"rect\":{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
         ",\"width\":400,\"height\":820},\"window_rect\":{\"x\":0,\"y\":20,\"width\":400,"
         "\"height\":800},\"nodes\":[],\"floating_nodes\":[]" +
         x11 + "}";
}

std::string Tree(const std::string& firstOutput, const std::string& secondOutput) {
  return "{\"type\":\"root\",\"nodes\":["
         "{\"type\":\"output\",\"name\":\"HEADLESS-1\",\"rect\":{\"x\":0,\"y\":0,\"width\":1280,"
         "\"height\":1024},\"nodes\":[{\"type\":\"workspace\",\"nodes\":[" +
         firstOutput +
         "],\"floating_nodes\":[]}]},"
         "{\"type\":\"output\",\"name\":\"HEADLESS-2\",\"rect\":{\"x\":1280,\"y\":0,\"width\":"
         "1920,\"height\":1080},\"nodes\":[{\"type\":\"workspace\",\"nodes\":[],"
         "\"floating_nodes\":[" +
         secondOutput + "]}]}]}";
}

constexpr long long kOwnPid = 100;

// Each receiver is found by its name as on X11 (app_id or X11 class, else a
// part of the title), the known ones without a name; this program's own
// windows and hidden ones never.
TEST(SwayWindowsTest, FindsTheReceiverItsNameNames) {
  const std::string tree = Tree(View("con", kOwnPid, "quizassist", "scrcpy notes", 0, 0) + "," +
                                    View("con", 7, "", "ChWin", 500, 0, true, "CHWindow") + "," +
                                    View("con", 8, "org.gnome.Notes", "hidden scrcpy", 0, 0, false),
                                View("floating_con", 9, "scrcpy", "Pixel 7", 1500, 40) + "," +
                                    View("floating_con", 10, "uxplay", "UxPlay@host", 1900, 100));
  const struct {
    const char* name;
    const char* appId;  // nullptr: none found
    int x, y;           // the window's own area, in the desktop's coordinates
    int outputX;
  } cases[] = {
      {"", "CHWindow", 500, 20, 0},         {"scrcpy", "scrcpy", 1500, 60, 1280},
      {"Pixel", "scrcpy", 1500, 60, 1280},  {"UxPlay", "uxplay", 1900, 120, 1280},
      {"quizassist", nullptr, 0, 0, 0},     {"org.gnome.Notes", nullptr, 0, 0, 0},
      {"no such window", nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = FindInSwayTree(tree, c.name, kOwnPid);
    if (c.appId == nullptr) {
      EXPECT_FALSE(found.has_value());
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->appId, c.appId);
    EXPECT_EQ(found->area.x, c.x);
    EXPECT_EQ(found->area.y, c.y);
    EXPECT_EQ(found->area.width, 400);
    EXPECT_EQ(found->area.height, 800);
    EXPECT_EQ(found->output.x, c.outputX);
  }
}

// Without a name only the known receivers count; a reply that is not a
// tree finds nothing.
TEST(SwayWindowsTest, WithoutANameOnlyTheKnownReceiversCount) {
  const struct {
    const char* what;
    std::string tree;
    bool found;
  } cases[] = {
      {"other windows only", Tree(View("con", 7, "firefox", "Start page", 0, 0), ""), false},
      {"a title with UxPlay", Tree("", View("con", 7, "x", "UxPlay", 0, 0)), true},
      {"an empty desktop", Tree("", ""), false},
      {"a broken reply", "{\"type\":\"root\",\"nodes\":[", false},
      {"no reply", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindInSwayTree(c.tree, "", kOwnPid).has_value(), c.found);
  }
}

}  // namespace
}  // namespace qa
