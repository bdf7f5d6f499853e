// scripts/check-tree on a work tree of the test's making: it fails on a
// tracked file that names a package registry's host, and only then.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_process.h"

namespace qa::test {
namespace {

// tracked says whether the file is staged with git add, and fails gives the expected nonzero exit.
struct TreeCase {
  const char* name;
  const char* path;
  std::string text;
  bool tracked;
  bool fails;
};

// GoogleTest calls this to print a parameter, so failures show the case name.
void PrintTo(const TreeCase& c, std::ostream* os) {
  *os << c.name;
}

// Host names are split here so that this file names none of them.
const std::string kNpmHost = std::string("registry.") + "npmjs.org";
const std::string kDebianHost = std::string("deb.") + "debian.org";

class CheckTreeTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/qa-check-tree-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_EQ(RunCommand("git init -q '" + folder_ + "'"), 0);
    // The baseline file mentions npm pack but no host, so a clean tree must pass with it staged.
    Write("scripts/install-deps", "npm pack --silent @scope/package@1.0.0\n");
    ASSERT_EQ(RunCommand("cd '" + folder_ + "' && git add -A"), 0);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& path, const std::string& text) {
    const std::filesystem::path file = std::filesystem::path(folder_) / path;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream writes and closes at the end of the statement.
    std::ofstream(file) << text;
  }

  std::string folder_;
};

TEST_P(CheckTreeTest, FailsOnlyOnATrackedFileNamingARegistryHost) {
  const TreeCase& c = GetParam();
  Write(c.path, c.text);
  // Untracked cases are never staged, so their file stays outside the index.
  if (c.tracked) {
    ASSERT_EQ(RunCommand("cd '" + folder_ + "' && git add -A"), 0);
  }
  std::string output;
  const int status =
      RunCommand(std::string(QA_SOURCE_DIR) + "/scripts/check-tree '" + folder_ + "'", &output);
  // RunCommand's result is read as a wait status, and a signal death fails here, before the exit
  // code is judged.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status) != 0, c.fails) << output;
  if (c.fails) {
    // A failing run must name the offending path in its output.
    EXPECT_NE(output.find(c.path), std::string::npos) << "names no file: " << output;
  }
}

// The upper-case case shows the host is found regardless of letter case, and each instance is
// named after its case.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckTreeTest,
    ::testing::Values(
        TreeCase{"CleanTree", "README.md", "npm pack fetches the model\n", true, false},
        TreeCase{"DownloadAddressInAScript", "scripts/fetch",
                 "curl -o model.tgz https://" + kNpmHost + "/model/-/model-1.0.0.tgz\n", true,
                 true},
        TreeCase{"HostInAComment", "src/a.cpp", "// falls back to " + kNpmHost + "\n", true, true},
        TreeCase{"UpperCaseHostInTheReadme", "README.md",
                 "see HTTP://DEB."
                 "DEBIAN.ORG/\n",
                 true, true},
        TreeCase{"ArchiveHostInATest", "tests/t.cpp", "const char* k = \"" + kDebianHost + "\";\n",
                 true, true},
        TreeCase{"UntrackedFileIsNotLookedAt", "notes.txt", kNpmHost + "\n", false, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace qa::test
