// The whole program from a click: the real main window (run by the scenario
// driver) on an X server of its own, a fake mirror receiver showing a quiz
// card, and HTTPS stand-ins of the OCR and search services.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "card_mirror.h"
#include "end_to_end_fixture.h"
#include "ocr_stand_in.h"
#include "sample_cards.h"
#include "search_stand_in.h"

namespace qa::test {
namespace {

const QString kTokenReceived = QStringLiteral("获取access_token成功,请在答题时点击搜索按钮查询");
const QString kNoToken = QStringLiteral("未检测到access_token,请检测ak与sk");
const QString kNoLines = QStringLiteral("未找到返回数组,请确认已将iphone投屏至pc");
const QString kAdvice = QStringLiteral("当前问题为否定题，建议选择匹配数最小的答案\r\n");
const QString kDefaultTitle = QStringLiteral("信息：");

struct Message {
  QString title, text, icon;
  bool operator==(const Message&) const = default;
};
void PrintTo(const Message& m, std::ostream* os) {
  *os << m.title.toStdString() << " | " << m.text.toStdString() << " | " << m.icon.toStdString();
}

// The message boxes with their titles (the shared reader leaves titles out).
std::vector<Message> TitledMessagesOf(const QJsonObject& state) {
  std::vector<Message> messages;
  for (const QJsonValue& v : state["messages"].toArray()) {
    const QJsonObject m = v.toObject();
    messages.push_back({m["title"].toString(), m["text"].toString(), m["icon"].toString()});
  }
  return messages;
}

class EndToEndTest : public EndToEndFixture {
 protected:
  static void SetUpTestSuite() {
    EnsureOffscreenGuiApplication();
    cards_ = new QTemporaryDir();
    for (const SampleCard* sample : AllSampleCards()) {
      ASSERT_TRUE(SaveQuizCard(sample->card, CardPath(*sample)));
    }
  }
  static void TearDownTestSuite() {
    delete cards_;
    cards_ = nullptr;
  }
  static QString CardPath(const SampleCard& sample) {
    return cards_->filePath(sample.card.name + QStringLiteral(".png"));
  }

  void SetUp() override {
    ASSERT_TRUE(StartXServer());
    ASSERT_TRUE(StartCardServices());
  }

  // Shows the card in a fake mirror receiver beside the main window, exactly
  // the size of the picture box; null when it did not start.
  std::unique_ptr<FakeMirrorProcess> Mirror(const SampleCard& sample) {
    return StartPictureMirror(CardPath(sample));
  }

  // Drives the window with the steps and gives the JSON the driver wrote
  // (an empty object when none), with the time each search took.
  QJsonObject Run(const std::string& steps, const std::function<void(int)>& onSync = {}) {
    const QJsonObject state = Drive(steps, {}, onSync).state;
    for (const QJsonValue& s : state["searches"].toArray()) {
      std::cout << "[ timing   ] click to rows " << s.toObject()["rowsMs"].toInt()
                << " ms, to all counts " << s.toObject()["countsMs"].toInt() << " ms\n";
    }
    return state;
  }

  QString SearchAddress(const QString& question) const {
    return QString::fromStdString(drive_.searchBase) + QStringLiteral("/s?wd=") +
           QString::fromLatin1(QUrl::toPercentEncoding(question));
  }

  static QTemporaryDir* cards_;
};

QTemporaryDir* EndToEndTest::cards_ = nullptr;

// Sets an environment variable for the processes a test starts.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(EndToEndTest, SearchesCardsOfFourFiveSixAndSevenLines) {
  const SampleCard* cards[] = {&FourLineCard(), &FiveLineCard(), &SixLineCard(), &SevenLineCard()};
  // The toolkit's own scale settings in the environment do not apply: the
  // window takes its scale from the desktop (Xft.dpi, not set on this X
  // server), so the frame, the crop and the recognised cards below stay
  // exact at 100 %.
  ScopedEnvironment scale("QT_SCALE_FACTOR", "2");
  ScopedEnvironment screens("QT_SCREEN_SCALE_FACTORS", "2");
  ScopedEnvironment fontDpi("QT_FONT_DPI", "192");
  auto mirror = Mirror(*cards[0]);
  ASSERT_TRUE(mirror != nullptr);
  const QJsonObject state =
      Run("token,search,wait,sync,search,wait,sync,search,wait,sync,search,wait,close",
          [&](int sync) { ASSERT_TRUE(mirror->ShowImage(CardPath(*cards[sync]).toStdString())); });
  ASSERT_FALSE(state.isEmpty());

  const QJsonArray waits = state["waits"].toArray();
  ASSERT_EQ(waits.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const SampleCard& sample = *cards[i];
    const QJsonObject wait = waits[i].toObject();
    SCOPED_TRACE(sample.card.name.toStdString());
    EXPECT_FALSE(wait["timedOut"].toBool());
    EXPECT_EQ(RowsOf(wait["rows"]), ExpectedRows(sample));
    if (sample.question.isEmpty()) {  // seven lines: nothing at all
      EXPECT_EQ(wait["recognition"].toString(), QString());
      continue;
    }
    const QString advice = sample.question.contains(QStringLiteral("不是")) ? kAdvice : QString();
    EXPECT_EQ(wait["recognition"].toString(), advice + sample.question + QStringLiteral("\r\n"));
    EXPECT_EQ(wait["address"].toString(), SearchAddress(sample.question));
  }
  // Only the token's message: seven lines show none.
  EXPECT_EQ(TitledMessagesOf(state),
            (std::vector<Message>{{kDefaultTitle, kTokenReceived, "none"}}));

  // The five pages, offsets 0 to 20, of the cleaned question, each fetched
  // once and shared by the three options.
  std::map<QString, std::vector<int>> offsets;
  for (const auto& request : CardSearch().Requests()) {
    if (request.offset >= 0)
      offsets[request.question].push_back(request.offset);  // not the browser
  }
  for (int i = 0; i < 3; ++i) {
    std::vector<int> seen = offsets[cards[i]->question];
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 5, 10, 15, 20}));
  }
  EXPECT_EQ(offsets.size(), 3u);

  // The pictures: the mirror's picture child in 图片框1, the question area in 图片框2.
  EXPECT_EQ(state["screenPicture"].toObject(), (QJsonObject{{"width", 248}, {"height", 392}}));
  EXPECT_EQ(state["cropPicture"].toObject(), (QJsonObject{{"width", 224}, {"height", 166}}));
  EXPECT_EQ(state["frame"].toObject(),
            (QJsonObject{{"x", 50}, {"y", 50}, {"width", 554}, {"height", 687}}));
  EXPECT_EQ(KeyFileContent(),
            "[Apikey]\r\nclient_id=e2e-api\r\n\r\n[Secret Key]\r\nclient_secret=e2e-secret\r\n");
}

TEST_F(EndToEndTest, WithoutAMirrorWindowTheWholeScreenIsShownAndNothingFound) {
  const QJsonObject state = Run("token,search,wait,close");
  ASSERT_FALSE(state.isEmpty());
  EXPECT_EQ(TitledMessagesOf(state), (std::vector<Message>{{kDefaultTitle, kTokenReceived, "none"},
                                                           {kDefaultTitle, kNoLines, "none"}}));
  EXPECT_TRUE(RowsOf(state["rows"]).empty());
  EXPECT_EQ(state["recognition"].toString(), QString());
  EXPECT_EQ(state["screenPicture"].toObject(), (QJsonObject{{"width", 1280}, {"height", 1024}}));
  EXPECT_EQ(CardOcr().OcrRequests(), 1);
}

TEST_F(EndToEndTest, UnknownKeysGiveNoTokenAndASearchFindsNothing) {
  auto mirror = Mirror(FourLineCard());
  ASSERT_TRUE(mirror != nullptr);
  drive_.secretKey = "wrong-secret";
  const QJsonObject state = Run("token,search,wait,link,close");
  ASSERT_FALSE(state.isEmpty());
  EXPECT_EQ(TitledMessagesOf(state), (std::vector<Message>{{kDefaultTitle, kNoToken, "exclamation"},
                                                           {kDefaultTitle, kNoLines, "none"}}));
  EXPECT_TRUE(RowsOf(state["rows"]).empty());
  EXPECT_EQ(state["opened"].toArray(), (QJsonArray{"https://products.test/ocr"}));
  EXPECT_EQ(CardOcr().TokenRequests(), 1);
  EXPECT_EQ(CardOcr().OcrRequests(), 1);
  EXPECT_TRUE(CardSearch().Requests().empty());
}

TEST_F(EndToEndTest, ASecondSearchNeverShowsTheFirstSearchsTotals) {
  const SampleCard& first = FourLineCard();
  const SampleCard& second = SecondFourLineCard();
  // The first question's pages come slowly, so its workers are still busy
  // when the second search (by F9) starts.
  std::map<QString, SearchStandIn::PageCounts> slow(first.counts.begin(), first.counts.end());
  CardSearch().AddQuestion(first.question, slow, std::chrono::milliseconds(500));
  auto mirror = Mirror(first);
  ASSERT_TRUE(mirror != nullptr);
  const QJsonObject state = Run("token,search,sync,f9,wait,close",
                                [&](int) { mirror->ShowImage(CardPath(second).toStdString()); });
  ASSERT_FALSE(state.isEmpty());
  EXPECT_EQ(RowsOf(state["rows"]), ExpectedRows(second));

  QStringList firstTotals;
  for (const auto& row : ExpectedRows(first)) firstTotals << row.second;
  for (const QJsonValue& v : state["cellLog"].toArray()) {
    const QJsonObject change = v.toObject();
    if (change["search"].toInt() != 2 || change["column"].toInt() != 1) continue;
    EXPECT_FALSE(firstTotals.contains(change["text"].toString()))
        << "row " << change["row"].toInt() << " showed " << change["text"].toString().toStdString();
  }
  // The first search asked for its five pages at once, and for nothing more.
  int firstPages = 0;
  for (const auto& request : CardSearch().Requests()) {
    firstPages += request.question == first.question && request.offset >= 0;
  }
  EXPECT_LE(firstPages, 5);
}

TEST_F(EndToEndTest, ClosingWhileOptionsAreScoredSavesTheKeysAndEnds) {
  const SampleCard& card = FourLineCard();
  std::map<QString, SearchStandIn::PageCounts> slow(card.counts.begin(), card.counts.end());
  CardSearch().AddQuestion(card.question, slow, std::chrono::milliseconds(1500));
  auto mirror = Mirror(card);
  ASSERT_TRUE(mirror != nullptr);
  const QJsonObject state = Run("token,search,sleep=100,close");
  ASSERT_FALSE(state.isEmpty());
  EXPECT_TRUE(state["scoringStopped"].toBool());
  // Closed before any page came back: no row got a total.
  const ScenarioRows rows = RowsOf(state["rows"]);
  EXPECT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_TRUE(row.second.isEmpty() || row.second == QStringLiteral("查询中.."))
        << row.second.toStdString();
  }
  EXPECT_EQ(KeyFileContent(),
            "[Apikey]\r\nclient_id=e2e-api\r\n\r\n[Secret Key]\r\nclient_secret=e2e-secret\r\n");
}

}  // namespace
}  // namespace qa::test
