// The local engine on rendered phone cards, and the choice of the engine that
// reads the question area, through the recognition stage with a fake window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "capture/make_bitmap.h"
#include "capture/picture_crop.h"
#include "commands/recognition_stage.h"
#include "encoding/codepage.h"
#include "fake_controls.h"
#include "fault_services.h"
#include "net/transfer_cancel.h"
#include "ocr/local_ocr.h"
#include "ocr/neural_recogniser.h"
#include "ocr/prepare_line_images.h"
#include "phone_card.h"

namespace qa {
namespace {

using test::ButtonStyle;
using test::FakeControls;
using test::PhoneCard;

Text Gbk(const char* utf8) {
  return Utf16ToGbk(Utf8ToUtf16(utf8));
}

const Text kNoLines = Gbk("未找到返回数组,请确认已将iphone投屏至pc");
const Text kAdvice = Gbk("当前问题为否定题，建议选择匹配数最小的答案\r\n");

void NeedFonts() {
  static int argc = 1;
  static char name[] = "test_ocr_engine";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

// The question area of the card as the search cuts it from a receiver
// window 540 pixels wide.
Bytes QuestionArea(const PhoneCard& card) {
  NeedFonts();
  const QImage shown = test::ShownByReceiver(test::RenderPhoneCard(card), 540);
  const Bytes picture = MakeBitmap32(shown.width(), shown.height(), shown.constBits(),
                                     static_cast<std::size_t>(shown.bytesPerLine()));
  return CropAtPictureResolution(picture, {248, 392}, 8, 98, 224, 166).value_or(Bytes());
}

PhoneCard LightCard() {
  PhoneCard card;
  card.number = 3;
  card.question = QStringLiteral("下列哪个城市是首都？");
  card.options = {QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("广州")};
  card.buttons = ButtonStyle::kFilled;
  return card;
}

// The one engine of the test process, as the program has one.
LocalOcr& Engine() {
  static LocalOcr engine;
  return engine;
}

// Engines that read rows with the one recogniser or the other.
LocalOcr& EngineReadingWith(RecogniserChoice recogniser) {
  auto make = [](RecogniserChoice choice) {
    LocalOcrOptions options;
    options.recogniser = choice;
    return options;
  };
  static LocalOcr neural(make(RecogniserChoice::kNeural));
  static LocalOcr tesseract(make(RecogniserChoice::kTesseract));
  return recogniser == RecogniserChoice::kNeural ? neural : tesseract;
}

// The neural recogniser's tests need a program built with ONNX Runtime's
// headers; scripts/install-deps installs its files.
#define NEED_NEURAL_RECOGNISER()                                                  \
  do {                                                                            \
    if (!NeuralRecogniser::Built()) GTEST_SKIP() << "built without ONNX Runtime"; \
    ASSERT_FALSE(NeuralRecogniser::InstalledFolder().empty())                     \
        << "the neural recogniser is not installed: run scripts/install-deps";    \
  } while (false)

std::vector<Text> RowTexts(FakeControls& window) {
  std::vector<Text> rows;
  for (const auto& row : window.Rows()) rows.push_back(row.option);
  return rows;
}

std::vector<Text> GbkAll(const std::vector<const char*>& texts) {
  std::vector<Text> out;
  for (const char* t : texts) out.push_back(Gbk(t));
  return out;
}

TEST(LocalEngine, ReadsCardsIntoTheQuestionAndTheOptions) {
  NEED_NEURAL_RECOGNISER();
  struct Case {
    const char* name;
    PhoneCard card;
    const char* recognition;  // 识别编辑框 afterwards (UTF-8)
    std::vector<const char*> rows;
    bool tesseractToo = true;  // false: a card Tesseract is known to misread
  };
  PhoneCard dark;
  dark.question = QStringLiteral("《红楼梦》的作者是谁？");
  dark.options = {QStringLiteral("曹雪芹"), QStringLiteral("吴承恩"), QStringLiteral("罗贯中")};
  dark.dark = true;
  dark.buttonColour = QColor(0x2D, 0x7D, 0xF6);
  PhoneCard darkOutlined = dark;
  darkOutlined.buttons = ButtonStyle::kOutlined;
  // Two question lines and three options: five lines, asked in the negative.
  PhoneCard negative;
  negative.number = 12;
  negative.question = QStringLiteral("以下哪个不是中国古代四大发明之一？");
  negative.options = {QStringLiteral("造纸术"), QStringLiteral("指南针"), QStringLiteral("望远镜")};
  negative.buttons = ButtonStyle::kTinted;
  // Names with middle dots, which the engine reads without them or with a
  // comma or quote marks in their place, beside characters with dots of
  // their own.
  PhoneCard dotted;
  dotted.question = QStringLiteral("《哈姆雷特》的作者是谁？");
  dotted.options = {QStringLiteral("威廉·莎士比亚"), QStringLiteral("托马斯·爱迪生"),
                    QStringLiteral("广州")};
  dotted.buttons = ButtonStyle::kOutlined;
  // A row (徐志摩) that the single-line mode reads as nothing at every size.
  PhoneCard shortRow;
  shortRow.number = 5;
  shortRow.question = QStringLiteral("比尔·盖茨纬度哥伦布史蒂夫·乔布斯Py？");
  shortRow.options = {QStringLiteral("90分钟"), QStringLiteral("黄土高原"),
                      QStringLiteral("徐志摩")};
  shortRow.buttons = ButtonStyle::kOutlined;
  // Quotes that close on the next line and inside an option, in a serif
  // font: closing marks are read as opening ones unless turned by their shape.
  PhoneCard quoted;
  quoted.question = QStringLiteral("“床前明月光，疑是地上霜”出自哪位诗人？");
  quoted.options = {QStringLiteral("“诗仙”李白"), QStringLiteral("杜甫"), QStringLiteral("白居易")};
  quoted.font = QStringLiteral("Noto Serif CJK SC");
  // Latin words with the letters the engine reads as digits.
  PhoneCard latin;
  latin.question = QStringLiteral("水的化学式是什么？");
  latin.options = {QStringLiteral("H2O"), QStringLiteral("CO2"), QStringLiteral("Excel")};
  // Faces the project's first cards never use: a brush face on a gradient
  // below a header band, a sans face without a bold one, thickened.
  PhoneCard kai;
  kai.number = 7;
  kai.question = QStringLiteral("标准大气压下水的沸点是多少？");
  kai.options = {QStringLiteral("100℃"), QStringLiteral("《三体》"),
                 QStringLiteral("列夫·托尔斯泰")};
  kai.font = QStringLiteral("LXGW WenKai");
  kai.gradient = true;
  kai.headerBand = true;
  kai.buttons = ButtonStyle::kOutlined;
  kai.buttonColour = QColor(0x8E, 0x44, 0xD6);
  PhoneCard thickened;
  thickened.question = QStringLiteral("“中国天眼”位于哪个省？");
  thickened.options = {QStringLiteral("贵州"), QStringLiteral("云南"), QStringLiteral("Wi-Fi")};
  thickened.font = QStringLiteral("WenQuanYi Zen Hei");
  thickened.boldOptions = true;
  thickened.dark = true;
  // Characters the neural model hesitates over between look-alikes (戌 and
  // 成, 土 and 士) or drops (嫦 at a button's edge), which another cut of the
  // row or Tesseract's reading settles.
  PhoneCard lookAlikes;
  lookAlikes.number = 11;
  lookAlikes.question = QStringLiteral("戊戌变法发生在哪一年？黄土高原在哪里？");
  lookAlikes.options = {QStringLiteral("嫦娥五号"), QStringLiteral("1898年"),
                        QStringLiteral("黄土")};
  lookAlikes.dark = true;
  lookAlikes.buttons = ButtonStyle::kTinted;
  const Case cases[] = {
      {"look-alike characters",
       lookAlikes,
       "戊戌变法发生在哪一年？黄土高原在哪里？\r\n",
       {"嫦娥五号", "1898年", "黄土"}},
      {"light card, white on orange buttons",
       LightCard(),
       "下列哪个城市是首都？\r\n",
       {"上海", "北京", "广州"}},
      {"dark card, white on blue buttons",
       dark,
       "《红楼梦》的作者是谁？\r\n",
       {"曹雪芹", "吴承恩", "罗贯中"}},
      {"dark card, outlined buttons",
       darkOutlined,
       "《红楼梦》的作者是谁？\r\n",
       {"曹雪芹", "吴承恩", "罗贯中"}},
      {"five lines, negative",
       negative,
       "当前问题为否定题，建议选择匹配数最小的答案\r\n以下哪个不是中国古代四大发明之一？\r\n",
       {"造纸术", "指南针", "望远镜"}},
      {"names with middle dots",
       dotted,
       "《哈姆雷特》的作者是谁？\r\n",
       {"威廉·莎士比亚", "托马斯·爱迪生", "广州"}},
      {"a short row read as nothing line by line",
       shortRow,
       "比尔·盖茨纬度哥伦布史蒂夫·乔布斯Py？\r\n",
       {"90分钟", "黄土高原", "徐志摩"}},
      {"letters read as digits", latin, "水的化学式是什么？\r\n", {"H2O", "CO2", "Excel"}},
      {"quotes in a serif font",
       quoted,
       "“床前明月光，疑是地上霜”出自哪位诗人？\r\n",
       {"“诗仙”李白", "杜甫", "白居易"}},
      {"a brush face on a gradient",
       kai,
       "标准大气压下水的沸点是多少？\r\n",
       {"100℃", "《三体》", "列夫·托尔斯泰"},
       false},
      {"a face thickened as bold",
       thickened,
       "“中国天眼”位于哪个省？\r\n",
       {"贵州", "云南", "Wi-Fi"},
       false},
  };
  for (const auto recogniser : {RecogniserChoice::kNeural, RecogniserChoice::kTesseract}) {
    LocalOcr& engine = EngineReadingWith(recogniser);
    ASSERT_TRUE(engine.WaitUntilStarted());
    ASSERT_EQ(engine.ReadsWith(), recogniser);
    for (const Case& c : cases) {
      if (recogniser == RecogniserChoice::kTesseract && !c.tesseractToo) continue;
      SCOPED_TRACE(std::string(RecogniserName(recogniser)) + ": " + c.name);
      FakeControls window;
      ProcessState state;
      Endpoints endpoints;
      endpoints.ocrBase = "http://127.0.0.1:9";  // never asked
      endpoints.searchBase = "https://search.test";
      Bytes image = QuestionArea(c.card);
      const OcrReading reading =
          RecognitionStage(window, state, endpoints, image, {OcrEngineChoice::kLocal, &engine});
      EXPECT_EQ(reading.source, OcrSource::kLocal);
      EXPECT_EQ(window.GetText(EditBox::Recognition), Gbk(c.recognition));
      EXPECT_EQ(RowTexts(window), GbkAll(c.rows));
      EXPECT_TRUE(window.Messages().empty());
    }
  }
}

// One line of text drawn black on white, antialiased, in a frame set tightly
// around it, as a BMP.
Bytes TextPicture(const QString& text, const char* family = "Noto Sans CJK SC") {
  NeedFonts();
  QImage image(400, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(31);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(10, 0, 380, 80), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.end();
  return MakeBitmap32(image.width(), image.height(), image.constBits(),
                      static_cast<std::size_t>(image.bytesPerLine()));
}

// The shape of a row's last mark, which settles what the engine misreads.
TEST(PrepareLineImages, TellsTheLastMarksShape) {
  struct Case {
    const char* text;
    LastMark mark;
  };
  const Case cases[] = {
      {"第2？", LastMark::kStrokeOverDot}, {"是谁?", LastMark::kStrokeOverDot},
      {"出自达·", LastMark::kMiddleDot},   {"第29", LastMark::kOther},
      {"北京", LastMark::kOther},          {"结束了。", LastMark::kOther},
  };
  for (const Case& c : cases) {
    const std::vector<LineImage> lines = PrepareLineImages(TextPicture(QString::fromUtf8(c.text)));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].marks.last, c.mark) << c.text;
  }
}

// Where a row's middle dots stand: small round marks at half the text's
// height, clear of their neighbours; not the dots of characters, colons,
// hyphens, decimal points, or the enumeration commas (、) that a font of the
// Taiwanese style sets at half height.
TEST(PrepareLineImages, FindsTheMiddleDots) {
  struct Case {
    const char* text;
    std::size_t dots;
    const char* family = "Noto Sans CJK SC";
  };
  const Case cases[] = {
      {"威廉·莎士比亚", 1},
      {"列奥纳多·达·芬奇", 2},
      {"出自达·", 1},
      {"广州杭州", 0},
      {"计算机", 0},
      {"十二号", 0},
      {"Wi-Fi", 0},
      {"请问：", 0},
      {"3.14", 0},
      {"Hello World", 0},
      {"金、木、水、火", 0, "AR PL UMing CN"},
      {"马克·吐温", 1, "AR PL UMing CN"},
  };
  for (const Case& c : cases) {
    const std::vector<LineImage> lines =
        PrepareLineImages(TextPicture(QString::fromUtf8(c.text), c.family));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].marks.middleDots.size(), c.dots) << c.text << " in " << c.family;
  }
}

// A thin stroke that the scaling leaves faint breaks up at the threshold the
// marks are found with: the blob at the end of 十's horizontal, in a serif
// font on a card shown at a receiver's size, is no middle dot.
TEST(PrepareLineImages, TakesNoEndOfAFaintStrokeForAMiddleDot) {
  PhoneCard card;
  card.question = QStringLiteral("第一次世界大战电视剧神舟十二号人？");
  card.options = {QStringLiteral("黄色"), QStringLiteral("十二生肖"), QStringLiteral("巴黎")};
  card.font = QStringLiteral("Noto Serif CJK SC");
  const std::vector<LineImage> lines = PrepareLineImages(QuestionArea(card));
  ASSERT_EQ(lines.size(), 5u);
  for (const LineImage& line : lines) EXPECT_TRUE(line.marks.middleDots.empty());
}

// A font without a bold face, made bold by thickening, lets the characters
// of a line touch: their edges make one component a line long, which is
// neither a rule nor a button's ring, and the line is kept whole.
TEST(PrepareLineImages, KeepsALineOfTouchingBoldCharacters) {
  PhoneCard card;
  card.question = QStringLiteral("8.维生素C细胞3D打印达尔文金牌？");
  card.options = {QStringLiteral("H2O"), QStringLiteral("VIP"), QStringLiteral("峨眉山")};
  card.font = QStringLiteral("WenQuanYi Zen Hei");
  card.dark = true;
  const std::vector<LineImage> lines = PrepareLineImages(QuestionArea(card));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_GT(lines[0].width, lines[1].width * 2);  // 8.维生素C细胞3D打印达尔, 文金牌？
}

// The double quotation marks of a row and which way each is drawn: the
// engine reads a closing mark as an opening one, in every font.
TEST(PrepareLineImages, TellsOpeningFromClosingQuotes) {
  struct Case {
    const char* text;
    const char* family;
    const char* shapes;  // o: opening, c: closing
  };
  const Case cases[] = {
      {"“三十而立”出自哪里", "Noto Sans CJK SC", "oc"},
      {"“锄禾日当午”？", "Noto Serif CJK SC", "oc"},
      {"“诗仙”与“诗圣”", "AR PL UMing CN", "ococ"},
      {"床前明月光”", "Noto Sans CJK SC", "c"},
      {"北京、上海", "Noto Sans CJK SC", ""},
      {"他说：行", "Noto Sans CJK SC", ""},
      {"‘单引号’", "Noto Sans CJK SC", ""},
  };
  for (const Case& c : cases) {
    const std::vector<LineImage> lines =
        PrepareLineImages(TextPicture(QString::fromUtf8(c.text), c.family));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    std::string shapes;
    for (const QuoteMark& quote : lines[0].marks.doubleQuotes) {
      shapes += quote.shape == QuoteMark::kOpening   ? 'o'
                : quote.shape == QuoteMark::kClosing ? 'c'
                                                     : 's';
    }
    EXPECT_EQ(shapes, c.shapes) << c.text << " in " << c.family;
  }
}

// The ring-shaped glyphs of a row and whether each is as wide as a capital
// O: the engine reads the O of H2O as a zero.
TEST(PrepareLineImages, TellsWideRingsFromNarrowOnes) {
  struct Case {
    const char* text;
    const char* family;
    const char* rings;  // W: wide, n: narrow
  };
  const Case cases[] = {
      {"H2O", "Noto Sans CJK SC", "W"},      {"CO2排放", "Noto Serif CJK SC", "W"},
      {"G20峰会", "Noto Sans CJK SC", "n"},  {"2008年", "Noto Serif CJK SC", "nn"},
      {"CEO", "AR PL UMing CN", "n"},  // this font's O is hardly wider than its 0
      {"9 6 8 P A", "Noto Sans CJK SC", ""}, {"日本田中", "Noto Sans CJK SC", ""},
  };
  for (const Case& c : cases) {
    const std::vector<LineImage> lines =
        PrepareLineImages(TextPicture(QString::fromUtf8(c.text), c.family));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    std::string rings;
    for (const RingMark& ring : lines[0].marks.rings) rings += ring.wide ? 'W' : 'n';
    EXPECT_EQ(rings, c.rings) << c.text << " in " << c.family;
  }
}

TEST(LocalEngine, ThePictureWithoutTextGivesTheNothingFoundMessage) {
  NeedFonts();
  QImage blank(224, 166, QImage::Format_RGB32);
  blank.fill(Qt::white);
  FakeControls window;
  ProcessState state;
  Endpoints endpoints;
  Bytes image =
      MakeBitmap32(224, 166, blank.constBits(), static_cast<std::size_t>(blank.bytesPerLine()));
  const OcrReading reading =
      RecognitionStage(window, state, endpoints, image, {OcrEngineChoice::kLocal, &Engine()});
  EXPECT_FALSE(reading.failed);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, kNoLines);
}

TEST(LocalEngine, TheWaitingThreadRunsItsWaitHookAndCanBeCancelled) {
  const Bytes image = QuestionArea(LightCard());
  ASSERT_TRUE(Engine().WaitUntilStarted());
  {
    std::atomic<int> hookCalls{0};
    const TransferWaitScope wait([&] { ++hookCalls; });
    const OcrReading reading = Engine().Read(image);
    EXPECT_FALSE(reading.failed);
    EXPECT_EQ(reading.lines.size(), 4u);
    EXPECT_GT(hookCalls, 0) << "the window's events would not have run";
  }
  {
    // The window closes during the reading: the wait ends with no lines.
    TransferCancelToken token;
    const TransferCancelScope cancel(token);
    const TransferWaitScope wait([&] { token.Cancel(); });
    const OcrReading reading = Engine().Read(image);
    EXPECT_TRUE(reading.failed);
    EXPECT_TRUE(reading.lines.empty());
  }
  // The engine goes on serving afterwards.
  EXPECT_EQ(Engine().Read(image).lines.size(), 4u);
}

// A scripted OCR service whose reply each test sets.
class EngineChoiceTest : public ::testing::Test {
 protected:
  void SetReply(std::function<test::RawReply()> reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

  OcrReading Search(FakeControls& window, OcrEngineChoice choice, bool token, LocalOcr& local) {
    ProcessState state;
    if (token) state.accessToken = ocr_.Token();
    Endpoints endpoints;
    endpoints.ocrBase = ocr_.BaseUrl();
    endpoints.searchBase = "https://search.test";
    Bytes image = QuestionArea(LightCard());
    return RecognitionStage(window, state, endpoints, image, {choice, &local});
  }

  std::mutex mutex_;
  std::function<test::RawReply()> reply_;
  test::ScriptedOcrService ocr_{[this](int) {
    std::lock_guard lock(mutex_);
    return reply_();
  }};
};

TEST_F(EngineChoiceTest, WhichEngineReadsTheCard) {
  const test::RawReply cloudLines =
      test::JsonReply(test::OcrLinesJson({"1.云端的问题", "甲", "乙", "丙"}));
  const test::RawReply errorReply =
      test::JsonReply(R"({"error_code":17,"error_msg":"Open api daily request limit reached"})");
  struct Case {
    const char* name;
    OcrEngineChoice choice;
    bool token;
    test::RawReply reply;
    OcrSource source;
    std::vector<const char*> rows;
    int uploads;
    bool noLinesMessage;
  };
  const std::vector<const char*> card = {"上海", "北京", "广州"};
  const Case cases[] = {
      {"auto without a token: local", OcrEngineChoice::kAuto, false, cloudLines, OcrSource::kLocal,
       card, 0, false},
      {"auto with a token: cloud",
       OcrEngineChoice::kAuto,
       true,
       cloudLines,
       OcrSource::kCloud,
       {"甲", "乙", "丙"},
       1,
       false},
      {"auto, the cloud answers an error: local", OcrEngineChoice::kAuto, true, errorReply,
       OcrSource::kLocal, card, 1, false},
      {"auto, the cloud's connection breaks: local", OcrEngineChoice::kAuto, true,
       test::ResetMidBody("{\"words_result\":[", 5), OcrSource::kLocal, card, 1, false},
      {"auto, the cloud answers no JSON: local", OcrEngineChoice::kAuto, true,
       test::HtmlReply("<html>busy</html>", "HTTP/1.1 503 Service Unavailable"), OcrSource::kLocal,
       card, 1, false},
      {"cloud: its lines",
       OcrEngineChoice::kCloud,
       true,
       cloudLines,
       OcrSource::kCloud,
       {"甲", "乙", "丙"},
       1,
       false},
      {"cloud, an error reply: the message, no fallback",
       OcrEngineChoice::kCloud,
       true,
       errorReply,
       OcrSource::kCloud,
       {},
       1,
       true},
      {"local: the cloud is not asked", OcrEngineChoice::kLocal, true, cloudLines,
       OcrSource::kLocal, card, 0, false},
  };
  for (const Case& c : cases) {
    SetReply([reply = c.reply] { return reply; });
    const int before = ocr_.OcrRequests();
    FakeControls window;
    const OcrReading reading = Search(window, c.choice, c.token, Engine());
    EXPECT_EQ(reading.source, c.source) << c.name;
    EXPECT_EQ(RowTexts(window), GbkAll(c.rows)) << c.name;
    EXPECT_EQ(ocr_.OcrRequests() - before, c.uploads) << c.name;
    ASSERT_EQ(window.Messages().size(), c.noLinesMessage ? 1u : 0u) << c.name;
    if (c.noLinesMessage) {
      EXPECT_EQ(window.Messages()[0].text, kNoLines) << c.name;
    }
  }
}

TEST_F(EngineChoiceTest, MissingLanguageDataIsToldAndAutoWorksAsCloud) {
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("qa-empty-tessdata-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  LocalOcrOptions options;
  options.recogniser = RecogniserChoice::kTesseract;
  options.tesseractFolder = empty.string();
  LocalOcr broken(options);
  broken.Start();
  EXPECT_FALSE(broken.WaitUntilStarted());
  EXPECT_EQ(broken.CurrentState(), LocalOcr::State::kFailed);
  const Text package = "tesseract-ocr-chi-sim";

  // Local only: every search says what to install, and nothing else.
  for (int search = 0; search < 2; ++search) {
    FakeControls window;
    const OcrReading reading = Search(window, OcrEngineChoice::kLocal, true, broken);
    EXPECT_TRUE(reading.failed);
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_NE(window.Messages()[0].text.find(package), std::string::npos);
    EXPECT_EQ(window.Messages()[0].flags, kMessageExclamation);
    EXPECT_TRUE(window.Rows().empty());
  }

  // Auto: the cloud reads; the first search tells of the engine once.
  SetReply([] { return test::JsonReply(test::OcrLinesJson({"1.问题", "甲", "乙", "丙"})); });
  FakeControls first;
  EXPECT_EQ(Search(first, OcrEngineChoice::kAuto, false, broken).source, OcrSource::kCloud);
  ASSERT_EQ(first.Messages().size(), 1u);
  EXPECT_NE(first.Messages()[0].text.find(package), std::string::npos);
  FakeControls second;
  EXPECT_EQ(Search(second, OcrEngineChoice::kAuto, true, broken).source, OcrSource::kCloud);
  EXPECT_TRUE(second.Messages().empty());
  EXPECT_EQ(RowTexts(second), GbkAll({"甲", "乙", "丙"}));
  std::filesystem::remove_all(empty);
}

// A folder of the neural recogniser's files, made from the installed ones:
// each file linked, copied, cut short, shortened by a line or left out.
class NeuralFolder {
 public:
  NeuralFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("qa-neural-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    std::filesystem::create_directories(path_);
  }
  ~NeuralFolder() { std::filesystem::remove_all(path_); }

  std::string Path() const { return path_.string(); }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }
  static std::filesystem::path Installed(std::string_view name) {
    return std::filesystem::path(NeuralRecogniser::InstalledFolder()) / name;
  }
  void Link(std::string_view name) const {
    std::filesystem::create_symlink(Installed(name), File(name));
  }
  void Write(std::string_view name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }
  static std::string Content(std::string_view name) {
    std::ifstream in(Installed(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
};

// Files that are missing, damaged or do not fit each other: the first search
// says which file and what to run, once; Tesseract reads meanwhile.
TEST(NeuralRecogniserFiles, BadFilesAreToldOnceAndTesseractReads) {
  NEED_NEURAL_RECOGNISER();
  const std::string library(kOnnxRuntimeFile), model(kRecogniserModelFile),
      dictionary(kRecogniserDictionaryFile);
  struct Case {
    const char* name;
    std::function<void(const NeuralFolder&)> make;
    std::string fileAtFault;
  };
  const Case cases[] = {
      {"the model is missing",
       [&](const NeuralFolder& f) {
         f.Link(library);
         f.Link(dictionary);
       },
       model},
      {"the model is cut short",
       [&](const NeuralFolder& f) {
         f.Link(library);
         f.Link(dictionary);
         f.Write(model, NeuralFolder::Content(model).substr(0, 1 << 20));
       },
       model},
      {"the dictionary is a line short",
       [&](const NeuralFolder& f) {
         f.Link(library);
         f.Link(model);
         std::string text = NeuralFolder::Content(dictionary);
         text.resize(text.rfind('\n'));
         f.Write(dictionary, text);
       },
       dictionary},
      {"the dictionary is missing",
       [&](const NeuralFolder& f) {
         f.Link(library);
         f.Link(model);
       },
       dictionary},
      {"the library does not load",
       [&](const NeuralFolder& f) {
         f.Write(library, "not a library");
         f.Link(model);
         f.Link(dictionary);
       },
       library},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NeuralFolder folder;
    c.make(folder);
    LocalOcrOptions options;
    options.neuralFolder = folder.Path();
    LocalOcr engine(options);
    ASSERT_TRUE(engine.WaitUntilStarted());
    EXPECT_EQ(engine.ReadsWith(), RecogniserChoice::kTesseract);
    for (int search = 0; search < 2; ++search) {
      FakeControls window;
      ProcessState state;
      Endpoints endpoints;
      Bytes image = QuestionArea(LightCard());
      const OcrReading reading =
          RecognitionStage(window, state, endpoints, image, {OcrEngineChoice::kLocal, &engine});
      EXPECT_FALSE(reading.failed);
      EXPECT_EQ(RowTexts(window), GbkAll({"上海", "北京", "广州"}));
      if (search == 1) {
        EXPECT_TRUE(window.Messages().empty());
        continue;
      }
      ASSERT_EQ(window.Messages().size(), 1u);
      const Text message = window.Messages()[0].text;
      EXPECT_NE(message.find(folder.File(c.fileAtFault).string()), std::string::npos) << message;
      EXPECT_NE(message.find("scripts/install-deps"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
  }
}

}  // namespace
}  // namespace qa
