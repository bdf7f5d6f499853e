// Whether the window can be shown, decided before the toolkit starts: a
// Wayland compositor that takes connections, or an X server, as the
// platform the toolkit is told to use allows.
#include "app/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "private_x_server.h"

namespace qa {
namespace {

// A Wayland display as far as connecting goes: a socket that listens.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sun_path minus one bytes are copied, so the zeroed address keeps its terminating
    // null; a longer path is cut short.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Listening is true only when both bind and listen succeed.
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 4) == 0;
  }
  ~ListeningSocket() { ::close(fd_); }
  bool Listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

struct DisplayCase {
  const char* name;
  std::map<std::string, std::string> environment;  // "" : unset
  const char* platformArgument;                    // after "-platform"; nullptr: none
  const char* expectedStart;                       // nullptr: the window can be shown
};

class DisplayCheckTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder under /tmp that stands in for XDG_RUNTIME_DIR, and remembers the
  // values the four variables had before.
  void SetUp() override {
    char pattern[] = "/tmp/qa-display-check-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
  }
  // Each variable is set back as it was before the test, or unset if it had no value, and then the
  // folder with the socket is deleted.
  void TearDown() override {
    for (const char* name : kVariables) {
      saved_.count(name) ? ::setenv(name, saved_[name].c_str(), 1) : ::unsetenv(name);
    }
    std::filesystem::remove_all(folder_);
  }

  static constexpr const char* kVariables[] = {"WAYLAND_DISPLAY", "DISPLAY", "XDG_RUNTIME_DIR",
                                               "QT_QPA_PLATFORM"};
  std::string folder_;
  std::map<std::string, std::string> saved_;
};

TEST_F(DisplayCheckTest, NeedsTheDisplayOfThePlatformInUse) {
  test::PrivateXServer x;  // an X server that opens
  ASSERT_TRUE(x.Running());
  // The socket lies inside the folder, so WAYLAND_DISPLAY can name it either as wayland-5 relative
  // to XDG_RUNTIME_DIR or by its full path.
  ListeningSocket wayland(folder_ + "/wayland-5");
  ASSERT_TRUE(wayland.Listening());
  const std::string open = x.Display();
  // A display that the XClosed case expects to fail to open.
  const std::string closed = ":4711";
  const std::string runtime = folder_;
  // In WaylandGoneXOpens, wayland-6 has no socket, so the open X display decides; in
  // WaylandWithoutRuntimeFolder, a bare name with no XDG_RUNTIME_DIR cannot be found.
  const DisplayCase cases[] = {
      {"WaylandByName",
       {{"WAYLAND_DISPLAY", "wayland-5"}, {"XDG_RUNTIME_DIR", runtime}},
       nullptr,
       nullptr},
      {"WaylandByPath", {{"WAYLAND_DISPLAY", folder_ + "/wayland-5"}}, nullptr, nullptr},
      {"WaylandGoneXOpens",
       {{"WAYLAND_DISPLAY", "wayland-6"}, {"XDG_RUNTIME_DIR", runtime}, {"DISPLAY", open}},
       nullptr,
       nullptr},
      {"WaylandWithoutRuntimeFolder",
       {{"WAYLAND_DISPLAY", "wayland-5"}},
       nullptr,
       "quizassist: cannot open the Wayland display \"wayland-5\""},
      {"XOnly", {{"DISPLAY", open}}, nullptr, nullptr},
      {"XClosed", {{"DISPLAY", closed}}, nullptr, "quizassist: cannot open the X display"},
      {"Neither", {}, nullptr, "quizassist: no display (neither WAYLAND_DISPLAY nor DISPLAY"},
      // Told to use X11: a Wayland compositor is no help.
      {"X11ToldWithWaylandOnly",
       {{"WAYLAND_DISPLAY", "wayland-5"}, {"XDG_RUNTIME_DIR", runtime}, {"QT_QPA_PLATFORM", "xcb"}},
       nullptr,
       "quizassist: no X display (DISPLAY is not set)"},
      {"WaylandToldWithXOnly",
       {{"DISPLAY", open}},
       "wayland",
       "quizassist: no Wayland display (WAYLAND_DISPLAY is not set)"},
      {"OffscreenNeedsNone", {{"QT_QPA_PLATFORM", "offscreen"}}, nullptr, nullptr},
  };
  for (const DisplayCase& c : cases) {
    // Every variable is cleared before each case, so no case sees the shell's values or those of
    // the case before it.
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : c.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::string program = "quizassist", option = "-platform",
                platform = c.platformArgument ? c.platformArgument : "";
    // argv always holds -platform and its value, but argc is 3 only when the case names a
    // platform; otherwise NoDisplayLine sees just the program name.
    char* argv[] = {program.data(), option.data(), platform.data(), nullptr};
    const std::optional<std::string> line = NoDisplayLine(c.platformArgument ? 3 : 1, argv);
    if (c.expectedStart == nullptr) {
      // No line means the window can be shown; any line that does come back is printed with the
      // case name to show why it failed.
      EXPECT_FALSE(line.has_value()) << c.name << ": " << line.value_or("");
    } else {
      ASSERT_TRUE(line.has_value()) << c.name;
      // rfind at position 0 checks that the line begins with expectedStart, so the rest of the
      // message may vary.
      EXPECT_EQ(line->rfind(c.expectedStart, 0), 0u) << c.name << ": " << *line;
    }
  }
}

}  // namespace
}  // namespace qa
