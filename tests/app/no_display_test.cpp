// Started without a display, the program and scripts/run end with one line
// that says so and how to try anyway, not with the toolkit's abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_process.h"

namespace qa::test {
namespace {

using namespace std::chrono_literals;

// Each case gives the program to start, the DISPLAY and WAYLAND_DISPLAY it gets, and the text its
// one output line must begin with; the name also becomes the instance's test name.
struct NoDisplayCase {
  const char* name;
  std::string program;
  const char* display;  // nullptr: DISPLAY unset
  std::string expectedStart;
  const char* wayland = nullptr;  // WAYLAND_DISPLAY; nullptr: unset
};

// Makes gtest show a case by its name alone in failure messages instead of dumping its bytes.
void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {
 protected:
  // mkdtemp replaces the six X's in place, so pattern then holds the new, empty folder's path; it
  // serves as HOME, working folder and, for Wayland cases, XDG_RUNTIME_DIR.
  void SetUp() override {
    char pattern[] = "/tmp/qa-no-display-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

TEST_P(NoDisplayTest, EndsWithOneLineSayingHowToTryAnyway) {
  const NoDisplayCase& c = GetParam();
  ProgramStart start;
  start.argv = {c.program};
  // The environment is built from scratch, with PATH (falling back to /usr/bin:/bin when unset)
  // and HOME only, so no display variable of the test's own session reaches the program.
  start.environment = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                       {"HOME", folder_}};
  if (c.display != nullptr) start.environment["DISPLAY"] = c.display;
  if (c.wayland != nullptr) {
    start.environment["WAYLAND_DISPLAY"] = c.wayland;
    // The runtime folder is the empty temporary one, so no socket named wayland-9 can be found
    // there.
    start.environment["XDG_RUNTIME_DIR"] = folder_;
  }
  // Sanitizer options are handed on so that an instrumented build keeps its settings.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) start.environment[name] = value;
  }
  start.folder = folder_;
  start.output = folder_ + "/output.txt";
  ProgramProcess program(start);
  const std::optional<int> status = program.WaitForExit(120s);
  ASSERT_TRUE(status.has_value()) << "still running";
  // An end by signal, such as an abort, fails here before the exit code is looked at.
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_NE(WEXITSTATUS(*status), 0);

  const std::string output = FileText(start.output);
  // The first newline must be the last character: exactly one line, ending in a newline.
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;  // one line
  // rfind starting at position 0 can only match at the very start, so this checks that the output
  // begins with the expected text.
  EXPECT_EQ(output.rfind(c.expectedStart, 0), 0u) << output;
  EXPECT_NE(output.find("xvfb-run"), std::string::npos) << output;
  EXPECT_NE(output.find("scripts/demo --shot"), std::string::npos) << output;
}

// A display number no X server of this machine uses.
const char* UnusedDisplay() {
  // Computed once, on the first call: from 4711 upward, the first number with no socket file in
  // /tmp/.X11-unix, e.g. ":4711" when X4711 is absent.
  static std::string name = [] {
    int number = 4711;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    return ":" + std::to_string(number);
  }();
  return name.c_str();
}

const std::string kProgram = QA_PROGRAM_PATH;
const std::string kRun = std::string(QA_SOURCE_DIR) + "/scripts/run";

// The last argument names each instance after its case, so a test name ends in, for example,
// /ProgramWithoutDisplay.
INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"ProgramWithoutDisplay", kProgram, nullptr, "quizassist: no display"},
        NoDisplayCase{"ProgramWithClosedDisplay", kProgram, UnusedDisplay(),
                      "quizassist: cannot open the X display"},
        NoDisplayCase{"RunWithoutDisplay", kRun, nullptr, "scripts/run: no display"},
        NoDisplayCase{"RunWithClosedDisplay", kRun, UnusedDisplay(),
                      "scripts/run: cannot open the X display"},
        // A Wayland session whose compositor has gone, without or with an X
        // server to fall back on that has gone too.
        NoDisplayCase{"ProgramWithClosedWaylandDisplay", kProgram, nullptr,
                      "quizassist: cannot open the Wayland display \"wayland-9\"", "wayland-9"},
        NoDisplayCase{"ProgramWithClosedWaylandAndXDisplays", kProgram, UnusedDisplay(),
                      "quizassist: cannot open the Wayland display \"wayland-9\" nor the X display",
                      "wayland-9"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace qa::test
