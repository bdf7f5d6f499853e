// The access-token command, the recognition stage and the search command,
// against a fake window and local HTTPS stand-ins of the OCR service.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

#include "capture/make_bitmap.h"
#include "commands/access_token_command.h"
#include "commands/recognition_stage.h"
#include "commands/search_command.h"
#include "encoding/codepage.h"
#include "fake_controls.h"
#include "net/transport_settings.h"
#include "ocr_stand_in.h"
#include "scoring_threads.h"
#include "stand_in_server.h"
#include "test_ca.h"

namespace qa {
namespace {

using test::FakeControls;

// The window and state hold text in GBK, so expected strings are written in UTF-8 and converted
// through UTF-16 to compare byte for byte.
Text Gbk(const char* utf8) {
  return Utf16ToGbk(Utf8ToUtf16(utf8));
}

const Text kKeysMissing = Gbk("请填写百度ocr识别ak,sk");
const Text kNoToken = Gbk("未检测到access_token,请检测ak与sk");
const Text kTokenReceived = Gbk("获取access_token成功,请在答题时点击搜索按钮查询");
const Text kNoLines = Gbk("未找到返回数组,请确认已将iphone投屏至pc");
// It ends in CRLF because it is placed as its own line above the question in the recognition box.
const Text kAdvice = Gbk("当前问题为否定题，建议选择匹配数最小的答案\r\n");

void TrustTestCa() {
  // A function-local static: the CA file is registered once per process, and each later call only
  // re-asserts that first result.
  static const bool trusted = SetExtraTrustedCaFile(test::TestCa::Shared().CaCertPath());
  ASSERT_TRUE(trusted);
}

class AccessTokenCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrustTestCa();
    ocr_.AddClient("good-api", "good-secret", "token-1");
    ocr_.AddClient("a&b c", "s=1+2%", "token-2");
    ASSERT_TRUE(server_.Start());
    endpoints_.ocrBase = server_.BaseUrl();
    // The command only opens this address; the test compares the list of opened addresses.
    endpoints_.productPage = "https://products.test/ocr";
  }

  // Declared before ocr_, which takes a reference to it, so it is constructed first and destroyed
  // last.
  test::StandInServer server_{test::TestCa::Shared()};
  test::OcrStandIn ocr_{server_};
  Endpoints endpoints_;
};

TEST_F(AccessTokenCommandTest, OutcomesOfTheKeysTyped) {
  struct Case {
    const char* name;
    Text api, secret;
    Text message, title;
    // Failed fetches expect flags 48 and no title; missing keys expect an error title and flags 0.
    int flags;
    bool opensProductPage;
    Text tokenAfter;  // the token was "old" before
    // Token requests made by the command, measured as a difference because ocr_ counts across all
    // cases.
    int requests;
  };
  // An empty key stops the command before any request and opens the product page; a key made of
  // spaces counts as filled in and is sent.
  const Case cases[] = {
      {"only the secret key", "", "good-secret", kKeysMissing, Gbk("错误"), 0, true, "old", 0},
      {"only the API key", "good-api", "", kKeysMissing, Gbk("错误"), 0, true, "old", 0},
      {"good keys", "good-api", "good-secret", kTokenReceived, "", 0, false, "token-1", 1},
      // Percent-encoded in the URL, the keys reach the service as typed.
      {"keys with & space + =", "a&b c", "s=1+2%", kTokenReceived, "", 0, false, "token-2", 1},
      // A failed fetch keeps the token that worked before.
      {"unknown keys", "good-api", "wrong", kNoToken, "", 48, false, "old", 1},
      {"keys of spaces are not empty", " ", " ", kNoToken, "", 48, false, "old", 1},
  };
  for (const Case& c : cases) {
    FakeControls window;
    window.SetText(EditBox::ApiKey, c.api);
    window.SetText(EditBox::SecretKey, c.secret);
    ProcessState state;
    state.accessToken = "old";
    const int before = ocr_.TokenRequests();
    AccessTokenCommand(window, state, endpoints_);
    // The typed keys are stored in the state whatever the outcome.
    EXPECT_EQ(state.apiKey, c.api) << c.name;
    EXPECT_EQ(state.secretKey, c.secret) << c.name;
    ASSERT_EQ(window.Messages().size(), 1u) << c.name;
    EXPECT_EQ(window.Messages()[0].text, c.message) << c.name;
    EXPECT_EQ(window.Messages()[0].title, c.title) << c.name;
    EXPECT_EQ(window.Messages()[0].flags, c.flags) << c.name;
    // The product page opens only in the missing-key cases.
    EXPECT_EQ(window.Opened(), c.opensProductPage ? std::vector<Text>{"https://products.test/ocr"}
                                                  : std::vector<Text>{})
        << c.name;
    EXPECT_EQ(state.accessToken, c.tokenAfter) << c.name;
    EXPECT_EQ(ocr_.TokenRequests() - before, c.requests) << c.name;
  }
}

TEST_F(AccessTokenCommandTest, NoServiceKeepsTheTokenAndShowsTheExclamation) {
  FakeControls window;
  window.SetText(EditBox::ApiKey, "good-api");
  window.SetText(EditBox::SecretKey, "good-secret");
  ProcessState state;
  state.accessToken = "old";
  // With the server stopped, the fetch fails to connect, and the outcome matches that of rejected
  // keys.
  server_.Stop();
  AccessTokenCommand(window, state, endpoints_);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, kNoToken);
  EXPECT_EQ(window.Messages()[0].flags, 48);
  EXPECT_EQ(state.accessToken, "old");
}

TEST(FetchAccessToken, KeepsAnyOtherMemberOutOfTheToken) {
  TrustTestCa();
  test::StandInServer server(test::TestCa::Shared());
  // access_token sits between other members and holds '.' and '-', so the result must be exactly
  // that value, with nothing from its neighbours and no cut at punctuation.
  server.Routes().Get("/oauth/2.0/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"refresh_token":"r","access_token":"24.abc-def","scope":"x"})",
                    "application/json");
  });
  ASSERT_TRUE(server.Start());
  Endpoints endpoints;
  endpoints.ocrBase = server.BaseUrl();
  ProcessState state;
  state.apiKey = "k";
  state.secretKey = "s";
  EXPECT_EQ(FetchAccessToken(state, endpoints), "24.abc-def");
}

// An OCR endpoint that answers a set reply and keeps what it was sent.
class RecognitionStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrustTestCa();
    // The streaming overload reads the body through the content reader. The handler runs on the
    // server's thread, so what it records is kept under mutex_.
    server_.Routes().Post("/rest/2.0/ocr/v1/general_basic",
                          [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
                            std::string body;
                            reader([&](const char* d, size_t n) {
                              body.append(d, n);
                              return true;
                            });
                            std::lock_guard lock(mutex_);
                            // The token arrives as a query parameter, not in the form body.
                            token_ = req.get_param_value("access_token");
                            contentType_ = req.get_header_value("Content-Type");
                            body_ = body;
                            res.set_content(reply_, "application/json");
                          });
    ASSERT_TRUE(server_.Start());
    endpoints_.ocrBase = server_.BaseUrl();
    endpoints_.searchBase = "https://search.test";
  }

  // The route uses the members below: stop serving before they go.
  void TearDown() override { server_.Stop(); }

  // Sets the JSON that the next upload is answered with.
  void Reply(const std::string& json) {
    std::lock_guard lock(mutex_);
    reply_ = json;
  }
  // Builds the reply shape the stage reads: log_id, words_result_num, and words_result as an array
  // of objects, each with a words member.
  static std::string Lines(const QStringList& lines) {
    QJsonArray words;
    for (const QString& l : lines) words.append(QJsonObject{{"words", l}});
    return QJsonDocument(QJsonObject{{"log_id", 1},
                                     {"words_result_num", static_cast<int>(lines.size())},
                                     {"words_result", words}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
  }
  // The image the last upload carried, decoded.
  QImage Uploaded() {
    std::lock_guard lock(mutex_);
    // rfind at position 0 is a starts-with test; any other body gives a null image.
    if (body_.rfind("image=", 0) != 0) return {};
    // Drops the six characters of "image=", then undoes percent encoding, base64 and the image
    // format, in that order.
    return QImage::fromData(QByteArray::fromBase64(
        QByteArray::fromPercentEncoding(QByteArray::fromStdString(body_.substr(6)))));
  }
  std::string Body() {
    std::lock_guard lock(mutex_);
    return body_;
  }

  test::StandInServer server_{test::TestCa::Shared()};
  Endpoints endpoints_;
  std::mutex mutex_;
  std::string reply_, token_, contentType_, body_;
};

Bytes SolidBitmap(int width, int height) {
  // Every byte is 0x7F, so every pixel is grey 0x7F7F7F, the colour later tests use to tell the
  // screenshot from the box's render.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0x7F);
  return MakeBitmap32(width, height, pixels.data(), static_cast<std::size_t>(width) * 4);
}

TEST_F(RecognitionStageTest, LinesBecomeTheQuestionAndTheOptions) {
  struct Case {
    const char* name;
    QStringList lines;
    const char* recognition;  // 识别编辑框 afterwards (UTF-8)
    const char* question;     // QuestionText afterwards; it was "previous"
    std::vector<const char*> rows;
    const char* address;  // empty: not navigated
    bool noLinesMessage;
  };
  // From the cases: four to six lines are accepted, and the last three are the options. Any lines
  // between the first line and those three are trimmed and joined to the question. In the six-line
  // case, the third line trims to 丙 and joins the second as " 乙 丙", which trims to 乙 丙 and follows
  // 甲, giving 甲乙 丙. Options follow FormatText's rules.
  const Case cases[] = {
      {"four lines",
       {"3.下列哪个城市", "A", "B", "C"},
       "下列哪个城市\r\n",
       "下列哪个城市",
       {"A", "B", "C"},
       "https://search.test/s?wd=%E4%B8%8B%E5%88%97%E5%93%AA%E4%B8%AA%E5%9F%8E%E5%B8%82",
       false},
      {"five lines, the second trimmed",
       {"12.下列", " 哪个是首都 ", "北京", "上海", "广州"},
       "下列哪个是首都\r\n",
       "下列哪个是首都",
       {"北京", "上海", "广州"},
       nullptr,
       false},
      {"six lines, the third trimmed alone, then with the second",
       {"1.甲", " 乙 ", " 丙 ", "x", "y", "z"},
       "甲乙 丙\r\n",
       "甲乙 丙",
       {"x", "y", "z"},
       "https://search.test/s?wd=%E7%94%B2%E4%B9%99%20%E4%B8%99",
       false},
      {"negative question: advice above it",
       {"2.以下哪个不是水果", "苹果", "白菜", "香蕉"},
       "当前问题为否定题，建议选择匹配数最小的答案\r\n以下哪个不是水果\r\n",
       "以下哪个不是水果",
       {"苹果", "白菜", "香蕉"},
       nullptr,
       false},
      {"options formatted",
       {"3.q", "~A~", "%d份", "a`b"},
       "q\r\n",
       "q",
       {"“A”", "(空)份", "a\"b"},
       nullptr,
       false},
      {"three lines", {"3.q", "A", "B"}, "", "previous", {}, nullptr, true},
      {"seven lines", {"1", "2", "3", "4", "5", "6", "7"}, "", "previous", {}, nullptr, false},
  };
  for (const Case& c : cases) {
    Reply(Lines(c.lines));
    FakeControls window;
    ProcessState state;
    // Set beforehand so the rejected replies can show that the question is left alone.
    state.SetQuestionText("previous");
    state.accessToken = "tok";
    Bytes image = SolidBitmap(224, 166);
    RecognitionStage(window, state, endpoints_, image);

    EXPECT_EQ(window.GetText(EditBox::Recognition), Gbk(c.recognition)) << c.name;
    EXPECT_EQ(state.QuestionText(), Gbk(c.question)) << c.name;
    std::vector<Text> rows, results;
    for (const auto& row : window.Rows()) {
      rows.push_back(row.option);
      results.push_back(row.result);
    }
    std::vector<Text> expected;
    for (const char* r : c.rows) expected.push_back(Gbk(r));
    EXPECT_EQ(rows, expected) << c.name;
    // Rows are added with an empty result column, which scoring fills in later.
    EXPECT_EQ(results, std::vector<Text>(expected.size())) << c.name;
    if (c.address) {
      EXPECT_EQ(window.Address(), c.address) << c.name;
    }
    // The search page is opened exactly when option rows were filled. The query is the
    // percent-encoded question, with a space becoming %20.
    EXPECT_EQ(window.Address().empty(), c.rows.empty()) << c.name;
    // Only the three-line reply shows the no-lines message, with no title and flags 0; the
    // seven-line reply changes nothing and shows nothing.
    ASSERT_EQ(window.Messages().size(), c.noLinesMessage ? 1u : 0u) << c.name;
    if (c.noLinesMessage) {
      EXPECT_EQ(window.Messages()[0].text, kNoLines);
      EXPECT_EQ(window.Messages()[0].title, "");
      EXPECT_EQ(window.Messages()[0].flags, 0);
    }
  }
}

TEST_F(RecognitionStageTest, RepliesWithoutLinesShowTheMessage) {
  // An error object, text that is not JSON, an empty body, an empty array, and a words_result that
  // is not an array.
  const std::string replies[] = {
      R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})", "not json", "",
      R"({"words_result":[]})", R"({"words_result":"abc"})"};
  for (const std::string& reply : replies) {
    Reply(reply);
    FakeControls window;
    ProcessState state;
    Bytes image = SolidBitmap(10, 10);
    RecognitionStage(window, state, endpoints_, image);
    ASSERT_EQ(window.Messages().size(), 1u) << reply;
    EXPECT_EQ(window.Messages()[0].text, kNoLines) << reply;
    EXPECT_TRUE(window.Rows().empty()) << reply;
  }
}

TEST_F(RecognitionStageTest, UploadsTheImageAsPercentEncodedBase64Jpeg) {
  Reply(Lines({"1.q", "a", "b", "c"}));
  FakeControls window;
  ProcessState state;
  state.accessToken = "24.t-k";
  Bytes image = SolidBitmap(224, 166);
  RecognitionStage(window, state, endpoints_, image);
  // The caller's image is now the JPEG that was sent.
  ASSERT_GE(image.size(), 3u);
  EXPECT_EQ(image[0], 0xFF);
  EXPECT_EQ(image[1], 0xD8);
  const QImage uploaded = Uploaded();
  EXPECT_EQ(uploaded.size(), QSize(224, 166));
  const std::string body = Body();
  EXPECT_EQ(body.find_first_of("+/="), body.find('=')) << "only the '=' of image= is raw";
  std::lock_guard lock(mutex_);
  // The token travels in the query string, and the body is form-encoded.
  EXPECT_EQ(token_, "24.t-k");
  EXPECT_EQ(contentType_, "application/x-www-form-urlencoded");
}

TEST_F(RecognitionStageTest, SearchCommandCropsWhatThePictureBoxShowsAndStartsTheScoring) {
  Reply(Lines({"3.q", "red", "green", "blue"}));
  FakeControls window;
  // Left over from an earlier search.
  window.SetRows({"old1", "old2"});
  window.SetText(EditBox::Recognition, "old question\r\n");
  ProcessState state;
  state.accessToken = "tok";
  std::atomic<int> pages{0};
  // Every page reads "red red green", so over five pages red counts 10, green 5 and blue 0.
  ScoringDispatcher scoring(window, endpoints_, [&](const Text&) {
    ++pages;
    return SearchPage{Text("red red green"), true};
  });
  std::vector<WindowHandle> shot;
  SearchCommandContext context{window, state, endpoints_, scoring};
  // The handle found must be the one the screenshot is asked for.
  context.findMirrorWindow = [] { return WindowHandle{42}; };
  // The picture box's own size: it shows the picture as it is.
  context.screenshotWindow = [&](WindowHandle handle) {
    shot.push_back(handle);
    return SolidBitmap(248, 392);
  };
  SearchCommand(context);

  EXPECT_EQ(shot, std::vector<WindowHandle>{42});
  // The screenshot is shown unchanged in the screen picture box before cropping.
  EXPECT_EQ(window.GetPicture(PictureBox::Screen), SolidBitmap(248, 392));
  // The command pumps the window's message loop at least once during the search.
  EXPECT_GE(window.Pumps(), 1);
  // 图片框2 holds the crop of the picture box's render under the marker.
  const Bytes crop = window.GetPicture(PictureBox::Crop);
  const QImage cropImage = QImage::fromData(crop.data(), static_cast<int>(crop.size()));
  EXPECT_EQ(cropImage.size(), QSize(224, 166));
  EXPECT_EQ(cropImage.pixel(0, 0) & 0xFFFFFF, 0x204080u);  // the fake box's colour
  EXPECT_EQ(Uploaded().size(), QSize(224, 166));
  EXPECT_EQ(window.GetText(EditBox::Recognition), "q\r\n");

  // Scoring runs on other threads, so the rows are read only after those threads end.
  test::WaitForScoringThreadsToEnd(scoring);
  const auto rows = window.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].option, "red");
  EXPECT_EQ(rows[0].result, "10");
  EXPECT_EQ(rows[1].result, "5");
  EXPECT_EQ(rows[2].result, "0");
  EXPECT_EQ(pages, 5);  // the three options share the search's five pages
}

// A picture larger than the box is shown scaled down: the crop comes from the
// picture itself, at its resolution, both in 图片框2 and in the upload.
TEST_F(RecognitionStageTest, SearchCommandCutsAScaledDownPictureAtItsOwnResolution) {
  Reply(Lines({"3.q", "red", "green", "blue"}));
  FakeControls window;
  ProcessState state;
  state.accessToken = "tok";
  ScoringDispatcher scoring(window, endpoints_, [](const Text&) { return SearchPage{}; });
  SearchCommandContext context{window, state, endpoints_, scoring};
  context.findMirrorWindow = [] { return WindowHandle{42}; };
  // Shown at half its size; its pixels differ from the box's render.
  context.screenshotWindow = [](WindowHandle) { return SolidBitmap(496, 784); };
  SearchCommand(context);

  const Bytes crop = window.GetPicture(PictureBox::Crop);
  const QImage cropImage = QImage::fromData(crop.data(), static_cast<int>(crop.size()));
  // At twice the box's size, the picture is shown at half size, so the 224 x 166 region maps to
  // 448 x 332 of the picture's own pixels.
  EXPECT_EQ(cropImage.size(), QSize(448, 332));
  EXPECT_EQ(cropImage.pixel(0, 0) & 0xFFFFFF, 0x7F7F7Fu);  // the picture's, not the box's
  EXPECT_EQ(Uploaded().size(), QSize(448, 332));
}

// On a screen the desktop scales, 图片框1 keeps its logical size and shows
// the picture in its device pixels; the frame is taken to those pixels, so
// the crop is never smaller than at 100 % (the two tests above) and comes
// from the picture itself where the box shows the picture scaled down.
TEST_F(RecognitionStageTest, SearchCommandCutsInTheDevicePixelsOfTheBox) {
  struct Case {
    const char* name;
    double ratio;
    PictureSize picture;
    QSize crop;
    bool fromPicture;  // else from the box's render
  };
  // At a ratio r, a picture the box shows larger is cut from the render at the region times r: 224
  // x 1.25 = 280 and 166 x 1.25 = 207.5 give 280 x 207. At 2.0 a 496 x 784 picture fills the box's
  // device pixels one to one. At 1.5 the box has only 372 x 588 device pixels, so the picture
  // itself is cut at 448 x 332.
  const Case cases[] = {
      {"125 %, shown larger", 1.25, {248, 392}, {280, 207}, false},
      {"150 %, shown larger", 1.5, {248, 392}, {336, 249}, false},
      {"200 %, shown twice as large", 2.0, {248, 392}, {448, 332}, false},
      {"200 %, the box's device size: one to one", 2.0, {496, 784}, {448, 332}, false},
      {"150 %, twice the box's size", 1.5, {496, 784}, {448, 332}, true},
      {"100 %, a phone's resolution", 1.0, {1080, 2340}, {1032, 991}, true},
      {"200 %, a phone's resolution", 2.0, {1080, 2340}, {1033, 991}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(Lines({"3.q", "red", "green", "blue"}));
    FakeControls window;
    // The device pixel ratio that the fake reports for the screen picture box.
    window.screenBox_.ratio = c.ratio;
    ProcessState state;
    state.accessToken = "tok";
    ScoringDispatcher scoring(window, endpoints_, [](const Text&) { return SearchPage{}; });
    SearchCommandContext context{window, state, endpoints_, scoring};
    context.findMirrorWindow = [] { return WindowHandle{42}; };
    context.screenshotWindow = [&](WindowHandle) {
      return SolidBitmap(c.picture.width, c.picture.height);
    };
    SearchCommand(context);

    const Bytes crop = window.GetPicture(PictureBox::Crop);
    const QImage cropImage = QImage::fromData(crop.data(), static_cast<int>(crop.size()));
    EXPECT_EQ(cropImage.size(), c.crop);
    EXPECT_EQ(cropImage.pixel(0, 0) & 0xFFFFFF, c.fromPicture ? 0x7F7F7Fu : 0x204080u);
    EXPECT_EQ(Uploaded().size(), c.crop);
  }
}

TEST_F(RecognitionStageTest, SearchCommandWithoutAMirrorWindowShowsTheScreen) {
  Reply(R"({"error_code":282810,"error_msg":"image recognize error"})");
  FakeControls window;
  ProcessState state;
  ScoringDispatcher scoring(window, endpoints_, [](const Text&) { return SearchPage{}; });
  std::vector<WindowHandle> shot;
  SearchCommandContext context{window, state, endpoints_, scoring};
  // No mirror window was found, and the screenshot is still taken, of the whole screen.
  context.findMirrorWindow = [] { return WindowHandle{0}; };
  context.screenshotWindow = [&](WindowHandle handle) {
    shot.push_back(handle);
    return SolidBitmap(1280, 1024);
  };
  SearchCommand(context);
  EXPECT_EQ(shot, std::vector<WindowHandle>{0});
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, kNoLines);
  EXPECT_TRUE(window.Rows().empty());
  // The OCR error leaves the recognition box empty, with no rows and only the no-lines message.
  EXPECT_EQ(window.GetText(EditBox::Recognition), "");
}

}  // namespace
}  // namespace qa
