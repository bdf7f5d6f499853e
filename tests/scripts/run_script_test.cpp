// What scripts/run starts the window with: the browser view keeps its sandbox
// for a player running as themself; only root, where the sandbox cannot
// start, gets it turned off, and is told so; the desktop's scale is left to
// the window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_process.h"

namespace qa::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
constexpr char kSandboxOff[] = "QTWEBENGINE_DISABLE_SANDBOX=1";
constexpr char kRootLine[] = "scripts/run: running as root, so the browser view";

struct RunEnvCase {
  const char* name;
  uid_t user;
  bool sandboxOff;  // the script turns the sandbox off, and says so
};

void PrintTo(const RunEnvCase& c, std::ostream* os) {
  *os << c.name;
}

class RunScriptTest : public ::testing::TestWithParam<RunEnvCase> {
 protected:
  // The scripts are copied to a folder every user can read: the checkout may
  // lie in root's home.
  void SetUp() override {
    char pattern[] = "/tmp/qa-run-env-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    namespace fs = std::filesystem;
    fs::create_directories(folder_ + "/scripts/lib");
    const fs::path source(QA_SOURCE_DIR);
    fs::copy_file(source / "scripts/run", folder_ + "/scripts/run");
    fs::copy_file(source / "scripts/lib/run-env.sh", folder_ + "/scripts/lib/run-env.sh");
    for (const char* path : {"", "/scripts", "/scripts/lib"}) {
      ::chmod((folder_ + path).c_str(), 0755);
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

TEST_P(RunScriptTest, TurnsTheSandboxOffForRootOnlyAndPinsNoScale) {
  const RunEnvCase& c = GetParam();
  if (c.user != ::geteuid() && ::geteuid() != kRoot) GTEST_SKIP() << "needs root";
  ProgramStart start;
  start.argv = {folder_ + "/scripts/run", "--print-env"};
  start.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", folder_}};
  start.folder = folder_;
  start.output = folder_ + "/output.txt";
  if (c.user != ::geteuid()) start.user = c.user;
  ProgramProcess script(start);
  const std::optional<int> status = script.WaitForExit(30s);
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << FileText(start.output);

  const std::string output = FileText(start.output);
  EXPECT_EQ(output.find(kSandboxOff) != std::string::npos, c.sandboxOff) << output;
  // The window takes its scale from the desktop: no setting of the
  // toolkit's may pin it at 100 %.
  for (const char* pin : {"QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_SCALE_FACTOR"}) {
    EXPECT_EQ(output.find(pin), std::string::npos) << output;
  }
  const auto line = output.find(kRootLine);
  EXPECT_EQ(line != std::string::npos, c.sandboxOff) << output;
  if (line != std::string::npos) {
    EXPECT_EQ(output.find(kRootLine, line + 1), std::string::npos) << "said twice: " << output;
    EXPECT_NE(output.find("as your own user", line), std::string::npos) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Users, RunScriptTest,
                         ::testing::Values(RunEnvCase{"OrdinaryUser", kNobody, false},
                                           RunEnvCase{"Root", kRoot, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace qa::test
