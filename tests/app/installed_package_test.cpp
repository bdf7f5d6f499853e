// The Debian package as a player gets it: what it holds, its menu entry, and
// the installed program run from it (unpacked with dpkg -x into a folder of
// its own) on an X server, as an ordinary user when the test runs as root:
// keys typed into the window go to the user's configuration folder when the
// program is told to end and come back at the next start; a second start
// brings the first window to the front; SIGTERM, SIGINT and SIGHUP close the
// window as its close button does.
//
// The package is built once for all these tests by the CTest fixture
// "quizassist_package" (scripts/package on this build's program).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "program_process.h"
#include "x_player.h"
#include "x_server_environment.h"

namespace qa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

constexpr uid_t kNobody = 65534;
// Where 编辑框1 (the API Key box) lies in the window: group box at 8, 16, the
// box at 78, 18 inside it, 90 x 24.
constexpr int kApiKeyBoxX = 8 + 78 + 45;
constexpr int kApiKeyBoxY = 16 + 18 + 12;
// 按钮5 (取access_token): at 174, 48 inside the group box, 96 x 24.
constexpr int kTokenButtonX = 8 + 174 + 48;
constexpr int kTokenButtonY = 16 + 48 + 12;
// Long enough for the start of the web view, even under a loaded machine.
constexpr auto kWindowPatience = 60s;
// How long an ending may take before the test calls the program stuck.
constexpr auto kEndPatience = 10s;

std::string PackageFile() {
  for (const auto& entry : fs::directory_iterator(QA_PACKAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("quizassist_") && name.ends_with(".deb")) return entry.path().string();
  }
  return {};
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The value of client_id in the text of a key file.
std::string ApiKeyIn(const std::string& keyFile) {
  const std::string text = FileText(keyFile);
  const std::size_t at = text.find("client_id=");
  if (at == std::string::npos) return "(no client_id)";
  const std::size_t end = text.find_first_of("\r\n", at);
  return text.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

class InstalledPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = PackageFile();
    ASSERT_FALSE(deb_.empty()) << "no package in " << QA_PACKAGE_DIR;
    char pattern[] = "/tmp/qa-package-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);  // the player must reach the program
    root_ = folder_ + "/root";
    ASSERT_EQ(RunCommand("dpkg -x " + Quoted(deb_) + " " + Quoted(root_)), 0);
    program_ = root_ + "/usr/bin/quizassist";
    home_ = MakePlayerFolder("home");
    ASSERT_TRUE(player_.Connected());
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A folder the player owns (nobody when the test runs as root).
  std::string MakePlayerFolder(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    if (::geteuid() == 0) (void)::chown(path.c_str(), kNobody, kNobody);
    return path;
  }

  std::string KeyFile() const { return home_ + "/config/quizassist/Key.ini"; }

  ProgramStart Start(const std::string& output) const {
    ProgramStart start;
    start.argv = {program_};
    start.environment = {
        {"PATH", "/usr/bin:/bin"},
        {"DISPLAY", std::getenv("DISPLAY")},
        {"HOME", home_},
        {"XDG_CONFIG_HOME", home_ + "/config"},
        {"XDG_RUNTIME_DIR", home_},
        {"LANG", "C.UTF-8"},
        // No user namespaces in a container; the window needs no page.
        {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
    };
    start.folder = home_;
    start.output = folder_ + "/" + output;
    if (::geteuid() == 0) start.user = kNobody;
    return start;
  }

  // Starts the program and waits for its window.
  std::unique_ptr<ProgramProcess> StartAndWait(const std::string& output,
                                               XPlayer::WindowId& window) {
    auto program = std::make_unique<ProgramProcess>(Start(output));
    window = player_.WaitForWindowOf(program->Pid(), kWindowPatience);
    EXPECT_NE(window, 0u) << "no window; output:\n" << FileText(folder_ + "/" + output);
    return program;
  }

  // Clicks into 编辑框1, goes to the end of its text and types `text`, then
  // selects the box's whole text and waits until the window offers it as
  // the PRIMARY selection: the window has then handled every key, and the
  // box holds `whole`.
  void TypeApiKey(XPlayer::WindowId window, const std::string& text, const std::string& whole) {
    player_.ClickAt(window, kApiKeyBoxX, kApiKeyBoxY);
    player_.Press({"End"});
    player_.Type(text);
    player_.PressWithShift("Home");
    std::optional<std::string> selected;
    player_.Await(
        [&] {
          selected = player_.PrimarySelection(1s);
          return selected == whole;
        },
        kWindowPatience);
    EXPECT_EQ(selected.value_or("(no selection)"), whole);
  }

  // Sends `signal` and waits for the ending; checks it ended by itself with
  // status 0 and without a core, and gives the time it took.
  std::chrono::milliseconds EndWith(ProgramProcess& program, int signal) {
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(::kill(program.Pid(), signal), 0);
    const std::optional<int> status = program.WaitForExit(kEndPatience);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    EXPECT_TRUE(status.has_value())
        << "still running " << kEndPatience.count() << " s after the signal";
    if (status) {
      EXPECT_TRUE(WIFEXITED(*status))
          << "ended by signal " << WTERMSIG(*status) << (WCOREDUMP(*status) ? " with a core" : "");
      if (WIFEXITED(*status)) {
        EXPECT_EQ(WEXITSTATUS(*status), 0);
      }
    }
    for (const auto& entry : fs::directory_iterator(home_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
    return took;
  }

  std::string deb_, folder_, root_, program_, home_;
  XPlayer player_;
};

TEST_F(InstalledPackageTest, HoldsTheProgramMenuEntryIconsManualAndCopyright) {
  const char* const files[] = {
      "usr/bin/quizassist",
      "usr/share/applications/quizassist.desktop",
      "usr/share/icons/hicolor/scalable/apps/quizassist.svg",
      "usr/share/icons/hicolor/256x256/apps/quizassist.png",
      "usr/share/man/man1/quizassist.1.gz",
      "usr/share/doc/quizassist/copyright",
      "usr/share/doc/quizassist/changelog.gz",
  };
  for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(root_ + "/" + file)) << file;
  EXPECT_EQ(::access(program_.c_str(), X_OK), 0);

  // A PNG of 256 x 256 pixels (the size stands in its header).
  const std::string png = FileText(root_ + "/usr/share/icons/hicolor/256x256/apps/quizassist.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));

  std::string fields;
  ASSERT_EQ(RunCommand("dpkg-deb -f " + Quoted(deb_) + " Package Depends Recommends", &fields), 0);
  EXPECT_NE(fields.find("Package: quizassist"), std::string::npos) << fields;
  EXPECT_NE(fields.find("libqt6widgets6"), std::string::npos) << fields;
  EXPECT_NE(fields.find("libqt6webenginecore6-bin"), std::string::npos) << fields;
  // What a Wayland session needs: the screen cast's PipeWire, Qt's Wayland
  // platform, and the desktop portal recommended.
  EXPECT_NE(fields.find("libpipewire-0.3-0"), std::string::npos) << fields;
  EXPECT_NE(fields.find("qt6-wayland"), std::string::npos) << fields;
  EXPECT_NE(fields.find("xdg-desktop-portal"), std::string::npos) << fields;
  // With the local OCR engine linked in, its language data is recommended.
  if (RunCommand("objdump -p " + Quoted(program_) + " | grep -q 'NEEDED *libtesseract'") == 0) {
    EXPECT_NE(fields.find("tesseract-ocr-chi-sim"), std::string::npos) << fields;
    EXPECT_NE(fields.find("tesseract-ocr-eng"), std::string::npos) << fields;
  }
}

// Built where scripts/install-deps put the neural recogniser, the package
// carries it in its private folder, with the licences.
TEST_F(InstalledPackageTest, CarriesTheNeuralRecogniser) {
  if (!QA_PACKAGE_CARRIES_NEURAL) GTEST_SKIP() << "built without the neural recogniser";
  for (const char* file :
       {"usr/lib/quizassist/libonnxruntime.so.1", "usr/lib/quizassist/ch_PP-OCRv4_rec_infer.onnx",
        "usr/lib/quizassist/ppocr_keys_v1.txt",
        "usr/share/doc/quizassist/onnxruntime-ThirdPartyNotices.txt.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(root_ + "/" + file)) << file;
  }
  const std::string copyright = FileText(root_ + "/usr/share/doc/quizassist/copyright");
  for (const char* line :
       {"Files: usr/lib/quizassist/libonnxruntime.so.1", "License: Expat", "License: Apache-2.0"}) {
    EXPECT_NE(copyright.find(line), std::string::npos) << line;
  }
}

TEST_F(InstalledPackageTest, MenuEntryIsValid) {
  const std::string entry = root_ + "/usr/share/applications/quizassist.desktop";
  std::string output;
  EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(entry), &output), 0) << output;
  EXPECT_EQ(output, "");
  const std::string text = FileText(entry);
  for (const char* line : {"Exec=quizassist\n", "Icon=quizassist\n", "Categories=Utility;\n",
                           "Name=", "Name[zh_CN]="}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(InstalledPackageTest, KeysGoToTheUsersConfigurationAndComeBack) {
  XPlayer::WindowId window = 0;
  auto program = StartAndWait("first.txt", window);
  ASSERT_NE(window, 0u);
  TypeApiKey(window, "ak1", "ak1");
  EndWith(*program, SIGTERM);
  EXPECT_EQ(ApiKeyIn(KeyFile()), "ak1") << FileText(folder_ + "/first.txt");
  EXPECT_FALSE(fs::exists(root_ + "/usr/bin/Key.ini"));

  // The next start reads the key back: what it saves holds it and the keys
  // typed after it.
  program = StartAndWait("second.txt", window);
  ASSERT_NE(window, 0u);
  TypeApiKey(window, "x2", "ak1x2");
  EndWith(*program, SIGTERM);
  EXPECT_EQ(ApiKeyIn(KeyFile()), "ak1x2") << FileText(folder_ + "/second.txt");
}

TEST_F(InstalledPackageTest, ASecondStartBringsTheFirstWindowToTheFront) {
  XPlayer::WindowId window = 0;
  auto first = StartAndWait("first.txt", window);
  ASSERT_NE(window, 0u);
  const XPlayer::WindowId cover = player_.Cover(0, 0, 1000, 900);
  ASSERT_EQ(player_.Topmost(), cover);

  ProgramProcess second(Start("second.txt"));
  const std::optional<int> status = second.WaitForExit(kWindowPatience);
  ASSERT_TRUE(status.has_value()) << "the second copy keeps running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "status " << *status << "; output:\n"
      << FileText(folder_ + "/second.txt");

  player_.Await([&] { return player_.Topmost() == window; }, kEndPatience);
  EXPECT_EQ(player_.Topmost(), window);
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(player_.Viewable(window));
  EndWith(*first, SIGTERM);
}

class EndingSignalTest : public InstalledPackageTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, ClosesTheWindowAndSavesTheKeys) {
  XPlayer::WindowId window = 0;
  auto program = StartAndWait("run.txt", window);
  ASSERT_NE(window, 0u);
  const std::string key = "sig" + std::to_string(GetParam());
  TypeApiKey(window, key, key);
  const std::chrono::milliseconds took = EndWith(*program, GetParam());
  std::cout << "ended " << took.count() << " ms after signal " << GetParam() << "\n";
  EXPECT_EQ(ApiKeyIn(KeyFile()), key) << FileText(folder_ + "/run.txt");
}

TEST_P(EndingSignalTest, AlsoEndsAMessageBoxStillOpen) {
  XPlayer::WindowId window = 0;
  auto program = StartAndWait("run.txt", window);
  ASSERT_NE(window, 0u);
  TypeApiKey(window, "box", "box");
  // Without a Secret Key the token button shows a message box and waits.
  player_.ClickAt(window, kTokenButtonX, kTokenButtonY);
  player_.Await([&] { return player_.WindowsOf(program->Pid()).size() >= 2; }, kWindowPatience);
  ASSERT_EQ(player_.WindowsOf(program->Pid()).size(), 2u) << "no message box";
  EndWith(*program, GetParam());
  EXPECT_EQ(ApiKeyIn(KeyFile()), "box") << FileText(folder_ + "/run.txt");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& instance) {
                           return instance.param == SIGTERM  ? std::string("Term")
                                  : instance.param == SIGINT ? std::string("Int")
                                                             : std::string("Hup");
                         });

}  // namespace
}  // namespace qa::test
