// Where the key file lives: beside the executable unless the copy is
// installed and has none there, then in the user's configuration folder.
#include "app/key_file_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace qa {
namespace {

// One row of the location table. The cases fill `place` with the executable's path, the prefix
// built for, XDG_CONFIG_HOME and HOME, in that order; `expected` is the full path of the key file
// that should be chosen.
struct LocationCase {
  const char* name;
  KeyFilePlace place;
  // Stands in for the filesystem: the test's `exists` answers only from this set, so no case
  // touches a real disk.
  std::set<std::string> files;  // the files that exist
  std::string expected;
};

// The menu entry of a copy installed under /usr; the cases treat it as the sign that a copy is
// installed.
const std::string kEntry = "/usr/share/applications/quizassist.desktop";

// GoogleTest calls this to print the parameter in failure messages, so a failing case shows its
// name rather than the struct's bytes.
void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyFileLocationTest : public ::testing::TestWithParam<LocationCase> {};

// In "Installed", /usr/bin/quizassist lies under the prefix /usr, its entry exists and
// XDG_CONFIG_HOME is empty, so the key file goes to HOME plus .config:
// /home/ann/.config/quizassist/Key.ini.
TEST_P(KeyFileLocationTest, ChoosesThePath) {
  const LocationCase& c = GetParam();
  const auto exists = [&](const std::string& path) { return c.files.count(path) > 0; };
  // `exists` captures `c` by reference; GetParam's value outlives the call, so the lambda never
  // dangles.
  EXPECT_EQ(KeyFileLocation(c.place, exists), c.expected);
}

// The entry is looked up under the executable's own root, as "UnpackedIntoAFolder" needs /tmp/root
// + kEntry. "FolderOnlyEndingLikeThePrefix" shows that /opt/myusr doesn't count as /usr, and a
// Key.ini already beside the program wins over the configuration folder. The last lambda names
// each instance after `name`.
INSTANTIATE_TEST_SUITE_P(
    Places, KeyFileLocationTest,
    ::testing::Values(LocationCase{"BuildFolder",
                                   {"/work/build/release/src/app/quizassist", "/usr", "",
                                    "/home/ann"},
                                   {},
                                   "/work/build/release/src/app/Key.ini"},
                      LocationCase{"PortableCopy",
                                   {"/home/ann/quizassist/quizassist", "/usr", "", "/home/ann"},
                                   {},
                                   "/home/ann/quizassist/Key.ini"},
                      LocationCase{"Installed",
                                   {"/usr/bin/quizassist", "/usr", "", "/home/ann"},
                                   {kEntry},
                                   "/home/ann/.config/quizassist/Key.ini"},
                      LocationCase{"InstalledWithXdgConfigHome",
                                   {"/usr/bin/quizassist", "/usr", "/home/ann/cfg", "/home/ann"},
                                   {kEntry},
                                   "/home/ann/cfg/quizassist/Key.ini"},
                      LocationCase{"InstalledWithKeyFileBeside",
                                   {"/usr/bin/quizassist", "/usr", "/home/ann/cfg", "/home/ann"},
                                   {kEntry, "/usr/bin/Key.ini"},
                                   "/usr/bin/Key.ini"},
                      LocationCase{"UnpackedIntoAFolder",
                                   {"/tmp/root/usr/bin/quizassist", "/usr", "", "/home/ann"},
                                   {"/tmp/root" + kEntry},
                                   "/home/ann/.config/quizassist/Key.ini"},
                      LocationCase{"UnpackedEntryOfTheSystemDoesNotCount",
                                   {"/tmp/root/usr/bin/quizassist", "/usr", "", "/home/ann"},
                                   {kEntry},
                                   "/tmp/root/usr/bin/Key.ini"},
                      LocationCase{"ProgramFolderWithoutMenuEntry",
                                   {"/usr/bin/quizassist", "/usr", "", "/home/ann"},
                                   {},
                                   "/usr/bin/Key.ini"},
                      LocationCase{"FolderOnlyEndingLikeThePrefix",
                                   {"/opt/myusr/bin/quizassist", "/usr", "", "/home/ann"},
                                   {"/opt/myusr/share/applications/quizassist.desktop"},
                                   "/opt/myusr/bin/Key.ini"},
                      LocationCase{"OtherPrefix",
                                   {"/usr/local/bin/quizassist", "/usr/local", "", "/home/ann"},
                                   {"/usr/local/share/applications/quizassist.desktop"},
                                   "/home/ann/.config/quizassist/Key.ini"},
                      LocationCase{"OutsideThePrefixBuiltFor",
                                   {"/usr/bin/quizassist", "/usr/local", "", "/home/ann"},
                                   {kEntry},
                                   "/usr/bin/Key.ini"},
                      LocationCase{"PrefixWithTrailingSlash",
                                   {"/usr/bin/quizassist", "/usr/", "", "/home/ann"},
                                   {kEntry},
                                   "/home/ann/.config/quizassist/Key.ini"},
                      LocationCase{"NoPrefixKnown",
                                   {"/usr/bin/quizassist", "", "", "/home/ann"},
                                   {kEntry},
                                   "/usr/bin/Key.ini"},
                      LocationCase{"RelativeXdgConfigHomeIsIgnored",
                                   {"/usr/bin/quizassist", "/usr", "cfg", "/home/ann"},
                                   {kEntry},
                                   "/home/ann/.config/quizassist/Key.ini"},
                      LocationCase{"XdgConfigHomeWithoutHome",
                                   {"/usr/bin/quizassist", "/usr", "/var/cfg/", ""},
                                   {kEntry},
                                   "/var/cfg/quizassist/Key.ini"},
                      LocationCase{"NeitherXdgConfigHomeNorHome",
                                   {"/usr/bin/quizassist", "/usr", "", ""},
                                   {kEntry},
                                   "/usr/bin/Key.ini"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Unlike the location table, these tests make real folders under a fresh temporary root.
class KeyFileFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array, not a
    // string literal.
    char pattern[] = "/tmp/qa-key-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Keeps the permission, setuid, setgid and sticky bits. It gives 0 when stat fails, so a missing
  // folder never matches an expected mode.
  static unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  std::filesystem::path root_;
};

// Each folder that MakeKeyFileFolder creates, here both config and config/quizassist, must come
// out 0700.
TEST_F(KeyFileFolderTest, MakesEachMissingFolderForItsOwnerOnly) {
  ASSERT_TRUE(MakeKeyFileFolder((root_ / "config/quizassist/Key.ini").string()));
  EXPECT_EQ(ModeOf(root_ / "config"), 0700u);
  EXPECT_EQ(ModeOf(root_ / "config/quizassist"), 0700u);
  // Folders that exist keep their mode.
  ::chmod(root_.c_str(), 0755);
  // mkdtemp already made the root 0700. Setting it to 0755 first is what lets the check tell an
  // existing folder that was left alone from one reset to 0700.
  EXPECT_TRUE(MakeKeyFileFolder((root_ / "Key.ini").string()));
  EXPECT_EQ(ModeOf(root_), 0755u);
}

// A regular file named config blocks the path to config/quizassist, so making the folder has to
// fail and report false.
TEST_F(KeyFileFolderTest, FailsWhenAFileStandsInTheWay) {
  // The temporary stream is flushed and closed at the end of this statement, before
  // MakeKeyFileFolder runs.
  std::ofstream(root_ / "config") << "not a folder";
  EXPECT_FALSE(MakeKeyFileFolder((root_ / "config/quizassist/Key.ini").string()));
}

}  // namespace
}  // namespace qa
