/*
 * Checks ReadSettings, which turns the values of a KeyFile into a Settings, and SettingsToWrite,
 * which gives the values a save must add for a Settings. Each test uses its own file in the temp
 * folder, removed before and after. The fixture's Save writes the two key values first and then
 * whatever SettingsToWrite returns, in one Write, so settings and keys share the file. The tests
 * cover broken values falling back to defaults, defaults adding nothing, and changed values coming
 * back equal.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qa {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds the process id and the test's name, so no two tests share a file.
    path_ = (fs::temp_directory_path() /
             ("settings-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini"))
                .string();
    fs::remove(path_);
  }
  void TearDown() override { fs::remove(path_); }
  void WriteRaw(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string ReadRaw() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Each call reads through a new KeyFile, so every read sees the file as it is on disk.
  Settings Read() { return ReadSettings(KeyFile(path_)); }
  void Save(const Settings& settings) {
    const KeyFile file(path_);
    // Both keys go first so the file always has them, which DefaultsAddNothingToTheKeyFile relies
    // on when it looks for client_secret=b.
    std::vector<KeyFileValue> values = {{"Apikey", "client_id", "a"},
                                        {"Secret Key", "client_secret", "b"}};
    for (KeyFileValue& v : SettingsToWrite(file, settings)) values.push_back(std::move(v));
    ASSERT_TRUE(file.Write(values));
  }

  std::string path_;
};

TEST_F(SettingsTest, AMissingFileGivesTheDefaults) {
  EXPECT_EQ(Read(), Settings());
  EXPECT_EQ(Settings().frame, (CaptureRegion{8, 98, 224, 166}));
}

// Each file is read as a whole; only the named field may differ from the
// defaults.
TEST_F(SettingsTest, ReadsEachValueAndFallsBackOnBrokenOnes) {
  struct Case {
    const char* content;
    Settings expected;
  };
  Settings scrcpy;
  scrcpy.mirrorWindow = "scrcpy";
  Settings chineseTitle;
  chineseTitle.mirrorWindow = "\xE6\x8A\x95\xE5\xB1\x8F";  // 投屏 in UTF-8
  Settings frame;
  frame.frame = {20, 30, 300, 400};
  Settings hotkey;
  hotkey.hotkey = "Ctrl+Alt+Q";
  hotkey.globalHotkey = false;
  Settings local;
  local.ocrEngine = OcrEngineChoice::kLocal;
  Settings cast;
  cast.castToken = "4f1c9f5e-2b1d-4c8e-9a57-0d3b7e2f6a10";
  Settings tesseract;
  tesseract.recogniser = RecogniserChoice::kTesseract;
  // A frame is taken only whole: a value that is not a number, a missing height, a negative left,
  // a zero width or a width too large each leave the default frame. An empty key with global=maybe
  // gives the default hotkey settings, and engine and recogniser names must match exactly, so
  // "LOCAL" and "paddle" give the defaults.
  const Case cases[] = {
      {"[Mirror]\r\ncast_token=4f1c9f5e-2b1d-4c8e-9a57-0d3b7e2f6a10\r\n", cast},
      {"[Mirror]\r\nwindow=scrcpy\r\n", scrcpy},
      {"[Mirror]\r\nwindow=\xCD\xB6\xC6\xC1\r\n", chineseTitle},  // GBK on disk
      {"[Frame]\r\nleft=20\r\ntop=30\r\nwidth=300\r\nheight=400\r\n", frame},
      {"[Frame]\r\nleft=20\r\ntop=x\r\nwidth=300\r\nheight=400\r\n", Settings()},
      {"[Frame]\r\nleft=20\r\ntop=30\r\nwidth=300\r\n", Settings()},
      {"[Frame]\r\nleft=-1\r\ntop=30\r\nwidth=300\r\nheight=400\r\n", Settings()},
      {"[Frame]\r\nleft=1\r\ntop=30\r\nwidth=0\r\nheight=400\r\n", Settings()},
      {"[Frame]\r\nleft=1\r\ntop=30\r\nwidth=99999999999\r\nheight=400\r\n", Settings()},
      {"[Hotkey]\r\nkey=Ctrl+Alt+Q\r\nglobal=0\r\n", hotkey},
      {"[Hotkey]\r\nkey=\r\nglobal=maybe\r\n", Settings()},
      {"[OCR]\r\nengine=local\r\n", local},
      {"[OCR]\r\nengine=LOCAL\r\n", Settings()},
      {"[OCR]\r\nrecogniser=tesseract\r\n", tesseract},
      {"[OCR]\r\nrecogniser=paddle\r\n", Settings()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteRaw(c.content);
    EXPECT_EQ(Read(), c.expected);
  }
}

TEST_F(SettingsTest, DefaultsAddNothingToTheKeyFile) {
  // Saving the defaults writes none of the four settings sections, though the key lines are still
  // written.
  Save(Settings());
  const std::string raw = ReadRaw();
  for (const char* section : {"[Mirror]", "[Frame]", "[Hotkey]", "[OCR]"}) {
    EXPECT_EQ(raw.find(section), std::string::npos) << section;
  }
  EXPECT_NE(raw.find("client_secret=b"), std::string::npos);
}

TEST_F(SettingsTest, ChangedSettingsRoundTripBesideTheKeysAndOtherLines) {
  // A comment and a foreign section come first so the test can check they still open the file
  // after the save.
  WriteRaw("; mine\r\n[Other]\r\nx=1\r\n");
  Settings changed;
  changed.mirrorWindow = "UxPlay@\xE5\xAE\xB6";  // 家
  changed.castToken = "token-1";
  changed.frame = {0, 0, 32, 24};
  changed.hotkey = "Ctrl+Alt+Q";
  changed.globalHotkey = false;
  changed.ocrEngine = OcrEngineChoice::kCloud;
  changed.recogniser = RecogniserChoice::kNeural;
  Save(changed);
  // Every changed field reads back equal, and the mirror window, held in UTF-8, is stored as GBK
  // bytes in the file.
  EXPECT_EQ(Read(), changed);
  const std::string raw = ReadRaw();
  // rfind from position 0 is true only if the original lines still stand at the very start of the
  // file.
  EXPECT_EQ(raw.rfind("; mine\r\n[Other]\r\nx=1\r\n", 0), 0u);
  EXPECT_NE(raw.find("window=UxPlay@\xBC\xD2\r\n"), std::string::npos);  // GBK on disk

  // Put back to the defaults, the file follows.
  Save(Settings());
  // Saving the defaults again reads back as defaults, while the foreign x=1 line stays.
  EXPECT_EQ(Read(), Settings());
  EXPECT_NE(ReadRaw().find("x=1"), std::string::npos);
}

}  // namespace
}  // namespace qa
