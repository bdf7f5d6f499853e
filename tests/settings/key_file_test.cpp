/*
 * Exercises KeyFile, which reads one value by section and key from an INI-style file and writes a
 * list of section, key and value triples back into it. Each test gets a fresh folder holding only
 * Key.ini, and the helpers write or read its raw bytes, save the two key values, and list the
 * folder so a test can see that no temporary file stays behind. The reading tests fix how lines,
 * names, quotes and odd bytes are taken. The writing tests fix that every other byte survives and
 * that the file is replaced whole, and how links, read-only files, a size limit, killed saves and
 * stale temporary files are handled.
 */
#include "settings/key_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <thread>

namespace qa {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test's name, so tests in other processes or
    // of other names never share a folder; remove_all first clears what an earlier run with the
    // same id may have left.
    dir_ = fs::temp_directory_path() /
           ("keyfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Tests that count the entries of dir_ rely on Key.ini being its only file after a save.
    path_ = (dir_ / "Key.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps every "\r\n" and odd byte exactly as given, which the line-ending cases
  // depend on.
  void WriteRaw(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string ReadRaw() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Apikey comes before Secret Key in the list, and a newly created file lists its sections in
  // that order, as CreatesTheFileWithBothSections shows.
  bool SaveKeys(const Text& api, const Text& secret) {
    return KeyFile(path_).Write(
        {{"Apikey", "client_id", api}, {"Secret Key", "client_secret", secret}});
  }

  void WriteFileBeside(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  // Only the folder's own entries are listed, not those of subfolders; the kill and clean-up tests
  // compare this set with the names they expect.
  std::set<std::string> FilesBesideKeyFile() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(KeyFileTest, ReadsValuesLikeTheProfileReader) {
  struct Case {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    Text expected;
  };
  // Sections and keys match ignoring case, a value loses surrounding spaces and tabs and one pair
  // of quotes, and the first of two equal keys wins; a missing section, missing key or empty value
  // all read as the empty string, so a caller cannot tell them apart.
  const Case cases[] = {
      {"plain", "[Apikey]\r\nclient_id=abc\r\n", "Apikey", "client_id", "abc"},
      {"names ignore case", "[APIKEY]\nCLIENT_ID=abc\n", "Apikey", "client_id", "abc"},
      {"trimmed", "[Apikey]\r\n  client_id =  a b \t\r\n", "Apikey", "client_id", "a b"},
      {"one pair of quotes goes", "[Apikey]\nclient_id=\"abc\"\n", "Apikey", "client_id", "abc"},
      {"first of two", "[Apikey]\nclient_id=one\nclient_id=two\n", "Apikey", "client_id", "one"},
      {"only its own section", "[Secret Key]\nclient_id=wrong\n[Apikey]\nclient_id=right\n",
       "Apikey", "client_id", "right"},
      {"section with a space", "[Secret Key]\nclient_secret=s3\n", "Secret Key", "client_secret",
       "s3"},
      {"GBK bytes unchanged", "[Apikey]\nclient_id=\xD6\xD0\xCE\xC4\n", "Apikey", "client_id",
       "\xD6\xD0\xCE\xC4"},
      {"missing key", "[Apikey]\nother=1\n", "Apikey", "client_id", ""},
      {"missing section", "[Other]\nclient_id=1\n", "Apikey", "client_id", ""},
      {"empty value", "[Apikey]\nclient_id=\n", "Apikey", "client_id", ""},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file and reads through a new KeyFile, so nothing from an
    // earlier case carries into the next.
    WriteRaw(c.content);
    EXPECT_EQ(KeyFile(path_).Read(c.section, c.key), c.expected) << c.name;
  }
}

TEST_F(KeyFileTest, ReadsNothingWithoutAFile) {
  EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), "");
  // A path whose folder does not exist reads as empty too, rather than failing.
  EXPECT_EQ(KeyFile((dir_ / "missing" / "Key.ini").string()).Read("Apikey", "client_id"), "");
}

TEST_F(KeyFileTest, ReadsAtMostTheReaderBuffer) {
  WriteRaw("[Apikey]\nclient_id=" + std::string(20000, 'k') + "\n");
  // A 20000-byte value comes back cut to 10239 bytes.
  EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id").size(), 10239u);
}

TEST_F(KeyFileTest, CreatesTheFileWithBothSections) {
  ASSERT_TRUE(SaveKeys("abc", ""));
  // A new file gets CRLF line ends and a blank line between the two sections; the empty secret
  // still gets its key line.
  EXPECT_EQ(ReadRaw(), "[Apikey]\r\nclient_id=abc\r\n\r\n[Secret Key]\r\nclient_secret=\r\n");
  EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), "abc");
}

TEST_F(KeyFileTest, WritingKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // An added key lands after the last line of its section but before the blank line that ends it;
  // a file lacking its final line break gets one before the appended sections; a key matched
  // ignoring case is rewritten in the case it was given, while the section header keeps its own.
  const Case cases[] = {
      {"values replaced in place",
       "; keys\r\n[Apikey]\r\nclient_id=old\r\nnote=1\r\n[Secret Key]\r\nclient_secret=old\r\n",
       "; keys\r\n[Apikey]\r\nclient_id=A\r\nnote=1\r\n[Secret Key]\r\nclient_secret=S\r\n"},
      {"missing key added at the end of its section",
       "[Apikey]\nnote=1\n\n[Secret Key]\nclient_secret=old\n[Other]\nx=y\n",
       "[Apikey]\nnote=1\nclient_id=A\n\n[Secret Key]\nclient_secret=S\n[Other]\nx=y\n"},
      {"missing section appended", "[Other]\nx=y",
       "[Other]\nx=y\n\n[Apikey]\nclient_id=A\n\n[Secret Key]\nclient_secret=S\n"},
      {"names matched ignoring case",
       "[apikey]\r\nCLIENT_ID=old\r\n[secret key]\r\nClient_Secret=old\r\n",
       "[apikey]\r\nclient_id=A\r\n[secret key]\r\nclient_secret=S\r\n"},
  };
  for (const Case& c : cases) {
    WriteRaw(c.before);
    ASSERT_TRUE(SaveKeys("A", "S")) << c.name;
    EXPECT_EQ(ReadRaw(), c.after) << c.name;
  }
}

TEST_F(KeyFileTest, ValuesRoundTripAsTheyStand) {
  // The values hold non-ASCII bytes, '&', '=', inner spaces and nothing at all; each must read
  // back identical under both keys, so a write adds nothing that a read would not take off again.
  const Text values[] = {"\xD6\xD0\xCE\xC4key", "a&b=c", "key with spaces inside", ""};
  for (const Text& v : values) {
    ASSERT_TRUE(SaveKeys(v, v));
    EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), v);
    EXPECT_EQ(KeyFile(path_).Read("Secret Key", "client_secret"), v);
  }
}

TEST_F(KeyFileTest, ALineBreakCannotInjectLines) {
  // The value holds a line break followed by a forged Secret Key section; reading back gives
  // client_id cut to "abc" and the real secret unchanged, so the text after the break never
  // becomes lines of its own.
  ASSERT_TRUE(SaveKeys("abc\r\n[Secret Key]\r\nclient_secret=evil", "good"));
  EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), "abc");
  EXPECT_EQ(KeyFile(path_).Read("Secret Key", "client_secret"), "good");
}

TEST_F(KeyFileTest, AnInterruptedSaveLeavesTheOldFileAndNoTemporaryFile) {
  WriteRaw("[Apikey]\nclient_id=old\n");
  // Writes beyond 64 bytes fail, as on a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
  // process; the current limit is kept so it can be put back right after the save.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // At 64 bytes the 1000-byte value cannot be written in full, so the save must fail partway.
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveKeys(std::string(1000, 'k'), "new");
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadRaw(), "[Apikey]\nclient_id=old\n");
  // One entry left means the partly written temporary file was removed and only Key.ini, with its
  // old bytes, remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(KeyFileTest, AWriteIntoAMissingFolderFailsQuietly) {
  // A missing folder makes Write return false without throwing.
  EXPECT_FALSE(
      KeyFile((dir_ / "missing" / "Key.ini").string()).Write({{"Apikey", "client_id", "x"}}));
}

TEST_F(KeyFileTest, ReplacingTheFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
  WriteRaw("[Apikey]\nclient_id=old\n");
  ::chmod(path_.c_str(), 0600);
  ASSERT_TRUE(SaveKeys("new", "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// What stands at the key file's path decides where a save goes: a read-only
// file is left alone (the save reports false), and a symbolic link is saved
// through, so the link stays and the file it leads to gets the keys.
TEST_F(KeyFileTest, SavesThroughLinksAndLeavesReadOnlyFilesAlone) {
  // old uses LF line ends, so a save into it writes LF lines; only the link to a missing file,
  // where the file is new, gets CRLF.
  const std::string old = "[Apikey]\nclient_id=old\n";
  const std::string saved = "[Apikey]\nclient_id=new\n\n[Secret Key]\nclient_secret=s\n";
  struct Case {
    const char* name;
    // Makes what stands at `path` in `dir`; gives the file the keys land in.
    std::function<fs::path(const fs::path& dir, const fs::path& path)> make;
    bool ok;
    const char* stored;  // content of that file afterwards; nullptr: missing
  };
  // Writes the content, then sets the permissions, then gives the path back so a case can return
  // it as the file to check.
  const auto file = [](const fs::path& at, const std::string& content, fs::perms perms) {
    std::ofstream(at, std::ios::binary) << content;
    fs::permissions(at, perms);
    return at;
  };
  const Case cases[] = {
      {"plain file",
       [&](const fs::path&, const fs::path& path) {
         return file(path, old, fs::perms::owner_read | fs::perms::owner_write);
       },
       true, saved.c_str()},
      {"read-only file",
       [&](const fs::path&, const fs::path& path) {
         // Without owner_write the save must report false and leave the old content.
         return file(path, old, fs::perms::owner_read | fs::perms::group_read);
       },
       false, old.c_str()},
      {"link to a file",
       [&](const fs::path& dir, const fs::path& path) {
         fs::create_directory(dir / "real");
         // The link's target is relative, so it resolves against the link's own folder, dir_.
         fs::create_symlink("real/keys.ini", path);
         return file(dir / "real" / "keys.ini", old, fs::perms::owner_all);
       },
       true, saved.c_str()},
      {"link to a link to a file",
       [&](const fs::path& dir, const fs::path& path) {
         // path leads to dir/middle, which leads on to keys.ini, so the save has to follow two
         // links to reach the file.
         fs::create_symlink(dir / "middle", path);
         fs::create_symlink("keys.ini", dir / "middle");
         return file(dir / "keys.ini", old, fs::perms::owner_all);
       },
       true, saved.c_str()},
      {"link to a missing file",
       [&](const fs::path& dir, const fs::path& path) {
         // The link leads nowhere yet; the save creates keys.ini at its target, laid out as a new
         // file.
         fs::create_symlink("keys.ini", path);
         return dir / "keys.ini";
       },
       true, "[Apikey]\r\nclient_id=new\r\n\r\n[Secret Key]\r\nclient_secret=s\r\n"},
      {"link to a read-only file",
       [&](const fs::path& dir, const fs::path& path) {
         fs::create_symlink("keys.ini", path);
         // The file behind the link is read-only, so the save fails as for a plain read-only file,
         // and the link stays.
         return file(dir / "keys.ini", old, fs::perms::owner_read);
       },
       false, old.c_str()},
      {"links in a loop",
       [&](const fs::path& dir, const fs::path& path) {
         // path and other lead to each other, so no file can be reached; the save must report
         // false and create nothing, and "none" is only a name that must not exist afterwards.
         fs::create_symlink("other", path);
         fs::create_symlink(path.filename(), dir / "other");
         return dir / "none";
       },
       false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty folder, since the cases make links and files under the same
    // fixed names.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path stored = c.make(dir_, path_);
    // Taken before the save, so the check after it shows a link was neither replaced by a plain
    // file nor made from one.
    const bool wasLink = fs::is_symlink(path_);
    EXPECT_EQ(KeyFile(path_).Write(
                  {{"Apikey", "client_id", "new"}, {"Secret Key", "client_secret", "s"}}),
              c.ok);
    EXPECT_EQ(fs::is_symlink(path_), wasLink);
    if (c.stored == nullptr) {
      EXPECT_FALSE(fs::exists(stored));
    } else {
      std::ifstream in(stored, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.stored);
    }
    // Searched through subfolders too, so a temporary file left beside a link's target is caught
    // as well.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
}

// Key files as editors and other programs leave them: whatever they hold, the
// keys are found where a reader would find them, and nothing breaks.
TEST_F(KeyFileTest, LoadsOddFilesWithoutHarm) {
  std::string manyLines;
  // Ten thousand filler lines, placed before the sections and inside them, check that the keys are
  // still found far into a large file.
  for (int i = 0; i < 10000; ++i)
    manyLines += "line" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string content;
    Text api;
    Text secret;
  };
  // Only the first section of a name is searched, even when it lacks the key and a later one has
  // it; a zero byte ends a value, a lone CR stays inside it, a header missing its ']' still opens
  // the section, and lines without '=' or with an empty name are passed over.
  const Case cases[] = {
      {"LF line ends", "[Apikey]\nclient_id=a\n[Secret Key]\nclient_secret=s\n", "a", "s"},
      {"CRLF line ends", "[Apikey]\r\nclient_id=a\r\n[Secret Key]\r\nclient_secret=s\r\n", "a",
       "s"},
      {"mixed line ends", "[Apikey]\r\nclient_id=a\n[Secret Key]\nclient_secret=s\r\n", "a", "s"},
      {"no final line break", "[Apikey]\nclient_id=a\n[Secret Key]\nclient_secret=s", "a", "s"},
      {"empty file", "", "", ""},
      {"only line breaks", "\r\n\n\r\n", "", ""},
      {"first of duplicate sections",
       "[Apikey]\nclient_id=first\n[Secret Key]\nclient_secret=s\n[Apikey]\nclient_id=second\n",
       "first", "s"},
      {"duplicate section without the key",
       "[Apikey]\nother=1\n[Apikey]\nclient_id=second\n[Secret Key]\nclient_secret=s\n", "", "s"},
      {"bytes of every kind around",
       "\xFF\xFE\x01garbage\x80\n[Apikey]\nclient_id=a\n\x7F\x1B[0m\n"
       "[Secret Key]\nclient_secret=s\n\xA1\n"s,
       "a", "s"},
      {"a value cut at a zero byte", "[Apikey]\nclient_id=ab\0cd\n"s, "ab", ""},
      {"a lone CR stays in its line", "[Apikey]\nclient_id=a\rb\n", "a\rb", ""},
      {"a section line never closed", "[Apikey\nclient_id=a\n", "a", ""},
      {"lines without '='", "[Apikey]\njunk\n=\nclient_id=a\n", "a", ""},
      {"10,000 lines before the keys",
       manyLines + "[Apikey]\r\nclient_id=a\r\n[Secret Key]\r\nclient_secret=s\r\n", "a", "s"},
      {"10,000 lines inside the section",
       "[Apikey]\r\n" + manyLines + "client_id=a\r\n[Secret Key]\r\n" + manyLines +
           "client_secret=s",
       "a", "s"},
  };
  for (const Case& c : cases) {
    WriteRaw(c.content);
    // Read works on a const KeyFile, and both reads go through the same object.
    const KeyFile file(path_);
    EXPECT_EQ(file.Read("Apikey", "client_id"), c.api) << c.name;
    EXPECT_EQ(file.Read("Secret Key", "client_secret"), c.secret) << c.name;
  }
}

// A save rewrites the two key lines and keeps every other byte of the file.
TEST_F(KeyFileTest, SavingOddFilesKeepsEverythingElse) {
  std::string manyLines;
  for (int i = 0; i < 10000; ++i)
    manyLines += "line" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The first of duplicate sections is written and later ones stay as they were; a missing final
  // break stays missing when nothing is appended; appended lines take the line end of the file's
  // first line. A line ending in two CRs is not a section header, so Secret Key counts as missing
  // and is appended, and a last line without a break gets one when lines follow it.
  const Case cases[] = {
      {"duplicate sections: the first is written, the second kept",
       "[Apikey]\nclient_id=old\n[Secret Key]\nclient_secret=old\n[Apikey]\nclient_id=dup\n",
       "[Apikey]\nclient_id=A\n[Secret Key]\nclient_secret=S\n[Apikey]\nclient_id=dup\n"},
      {"no final line break",
       "[Other]\nx=y\n[Apikey]\nclient_id=old\n[Secret Key]\nclient_secret=old",
       "[Other]\nx=y\n[Apikey]\nclient_id=A\n[Secret Key]\nclient_secret=S"},
      {"odd bytes in other lines",
       "\xFF\xFE\x01\x80\0\r\n[Apikey]\r\nclient_id=old\r\n\x7F\x1B\r\n"
       "[Secret Key]\r\nclient_secret=old\r\n\xA1\r\n"s,
       "\xFF\xFE\x01\x80\0\r\n[Apikey]\r\nclient_id=A\r\n\x7F\x1B\r\n"
       "[Secret Key]\r\nclient_secret=S\r\n\xA1\r\n"s},
      {"mixed line ends: every line keeps its own, added lines take the first one's",
       "[Other]\r\nx=y\n[Apikey]\r\nclient_id=old\n",
       "[Other]\r\nx=y\n[Apikey]\r\nclient_id=A\n\r\n[Secret Key]\r\nclient_secret=S\r\n"},
      {"a line ending in two carriage returns stays what it was, not a section header",
       "[Apikey]\nclient_id=old\r\n[Secret Key\r\r\nclient_secret=old\r\nz=1\r",
       "[Apikey]\nclient_id=A\r\n[Secret Key\r\r\nclient_secret=old\r\nz=1\r\n\n"
       "[Secret Key]\nclient_secret=S\n"},
      {"a last line ending in two carriage returns keeps both when lines follow",
       "[Apikey]\nclient_id=old\n[Secret Key \r\r",
       "[Apikey]\nclient_id=A\n[Secret Key \r\r\n\n[Secret Key]\nclient_secret=S\n"},
      {"comments and blank lines", "; c1\n\n[Apikey]\n; c2\nclient_id=old\n\n# c3\n",
       "; c1\n\n[Apikey]\n; c2\nclient_id=A\n\n# c3\n\n[Secret Key]\nclient_secret=S\n"},
      {"10,000 lines around the keys",
       manyLines + "[Apikey]\nclient_id=old\n" + manyLines + "[Secret Key]\nclient_secret=old\n" +
           manyLines,
       manyLines + "[Apikey]\nclient_id=A\n" + manyLines + "[Secret Key]\nclient_secret=S\n" +
           manyLines},
  };
  for (const Case& c : cases) {
    WriteRaw(c.before);
    ASSERT_TRUE(SaveKeys("A", "S")) << c.name;
    // Every byte is compared, and the reads after it confirm the saved file also loads the new
    // values.
    EXPECT_EQ(ReadRaw(), c.after) << c.name;
    // What was saved is what the next start loads.
    EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), "A") << c.name;
    EXPECT_EQ(KeyFile(path_).Read("Secret Key", "client_secret"), "S") << c.name;
  }
}

TEST_F(KeyFileTest, AZeroByteEndsAValueOnSave) {
  // The zero byte ends the value, so only "ab" is written and the forged header after it never
  // reaches the file; the layout matches a new file's.
  ASSERT_TRUE(SaveKeys("ab\0[Secret Key]"s, "s"));
  EXPECT_EQ(ReadRaw(), "[Apikey]\r\nclient_id=ab\r\n\r\n[Secret Key]\r\nclient_secret=s\r\n");
}

// A process killed at any moment of a save (kill -9, a crash, the power
// going) leaves the old file or the new one, never a mix of them, and the
// next save works.
TEST_F(KeyFileTest, ASaveKilledAtAnyPointLeavesTheOldFileOrTheNewOne) {
  std::string others;
  // Five thousand filler lines make each save long enough that a kill can land inside it.
  for (int i = 0; i < 5000; ++i) others += "line" + std::to_string(i) + "=some value\r\n";
  const std::string initial =
      "[Apikey]\r\nclient_id=old\r\n" + others + "[Secret Key]\r\nclient_secret=old\r\n";
  const Text values[] = {"first-value", "second, longer value"};
  // What the file holds after a complete save of each value.
  std::set<std::string> whole = {initial};
  // Each value is saved into a fresh copy of the initial file and the result recorded; together
  // with the initial file these are the only three contents a kill may leave.
  for (const Text& v : values) {
    WriteRaw(initial);
    ASSERT_TRUE(SaveKeys(v, v));
    whole.insert(ReadRaw());
  }
  // Three entries show that the two saves give contents different from each other and from the
  // initial file.
  ASSERT_EQ(whole.size(), 3u);

  // Kill points spread over the first few saves of the child.
  const auto start = std::chrono::steady_clock::now();
  // Five saves timed together give the average length of one save in microseconds, so the kill
  // delays scale with how fast the machine runs.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(SaveKeys(values[0], values[0]));
  const auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count() /
                      5;
  // A fixed seed gives the same delays on each run.
  std::mt19937 random(20240611);
  // Delays run from 0 to three average saves plus 500 microseconds, so kills fall before the first
  // save, inside one, or after several.
  std::uniform_int_distribution<long long> delayUs(0, 3 * saveUs + 500);
  int replaced = 0;
  for (int round = 0; round < 60; ++round) {
    // The file is reset each round, so a round passes only if the kill left the initial content or
    // one of the two whole results.
    WriteRaw(initial);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates the two values and never leaves the loop; only the SIGKILL ends it.
      for (int i = 0;; ++i) SaveKeys(values[i % 2], values[i % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child before reading makes sure it has stopped writing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string after = ReadRaw();
    ASSERT_TRUE(whole.count(after))
        << "round " << round << ": a mixed file of " << after.size() << " bytes";
    // Counts the rounds in which at least one save finished before the kill.
    replaced += after != initial;
  }
  // Some rounds caught the child after a save had replaced the file.
  EXPECT_GT(replaced, 0);

  // Whatever a kill left behind, the next save replaces the file and clears
  // the temporary files of the killed saves.
  ASSERT_TRUE(SaveKeys("after", "after"));
  // The killed children have ended, so their temporary files count as stale and this save removes
  // them.
  EXPECT_EQ(KeyFile(path_).Read("Apikey", "client_id"), "after");
  EXPECT_EQ(FilesBesideKeyFile(), std::set<std::string>{"Key.ini"});
}

// A save removes only temporary files of saves whose process has ended;
// those of running processes and files of other names stay.
TEST_F(KeyFileTest, ASaveRemovesOnlyTemporaryFilesOfEndedProcesses) {
  // A child that exits at once and is reaped gives a process id whose process has ended.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Save files are named Key.ini.tmp<pid>-<number>; this one carries the ended child's id and is
  // the only file the save should remove.
  const std::string endedTemp = "Key.ini.tmp" + std::to_string(ended) + "-3";
  // Kept are names of this running process and of process 1, and names that break the form: no
  // counter, an empty counter, a letter or dash before the id, or another file's name.
  const std::set<std::string> kept = {
      "Key.ini.tmp" + std::to_string(::getpid()) + "-999",  // this process
      "Key.ini.tmp1-1",                                     // init runs
      "Key.ini.tmp" + std::to_string(ended),                // not of our form
      "Key.ini.tmp" + std::to_string(ended) + "-",
      "Key.ini.tmpx" + std::to_string(ended) + "-3",
      "Key.ini.tmp-" + std::to_string(ended) + "-3",
      "Other.ini.tmp" + std::to_string(ended) + "-3",
  };
  for (const std::string& name : kept) WriteFileBeside(name);
  WriteFileBeside(endedTemp);

  ASSERT_TRUE(SaveKeys("k", "s"));
  std::set<std::string> expected = kept;
  expected.insert("Key.ini");
  // After the save the folder holds exactly the kept names and Key.ini.
  EXPECT_EQ(FilesBesideKeyFile(), expected);
}

}  // namespace
}  // namespace qa
