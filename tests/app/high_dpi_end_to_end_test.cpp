// The whole program on desktops scaled to 125 %, 150 % and 200 %: an X server
// of the test's own at that resolution with the Xft.dpi a desktop sets for
// it, the real main window (run by the scenario driver), a fake mirror
// receiver showing a quiz card, and HTTPS stand-ins of the OCR and search
// services. The window keeps its layout in logical pixels and is drawn with
// that many more device pixels; a search reads the card as at 100 %; the
// player's clicks and drags, which the X server counts in device pixels,
// land where they were made.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "end_to_end_fixture.h"
#include "fake_mirror_process.h"
#include "ocr_stand_in.h"
#include "quiz_card.h"
#include "sample_cards.h"

namespace qa::test {
namespace {

struct ScaleCase {
  const char* name;
  int dpi;        // the screen's and Xft.dpi
  int cardScale;  // the receiver draws the card at this many pixels per card pixel
  double ratio;   // device pixels per logical pixel the window should have
  QSize crop;     // the question area that goes to the OCR
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.name;
}

const ScaleCase kCases[] = {
    {"At100", 96, 1, 1.0, {224, 166}},
    {"At125", 120, 1, 1.25, {280, 207}},
    {"At150", 144, 1, 1.5, {336, 249}},
    {"At200", 192, 1, 2.0, {448, 332}},
    // A receiver that draws the phone at the desktop's scale too: the box
    // shows its picture one to one, the crop is its own pixels.
    {"At200WithAReceiverDrawnAt200", 192, 2, 2.0, {448, 332}},
};

QRect RectOf(const QJsonValue& value) {
  const QJsonObject o = value.toObject();
  if (o.contains(QStringLiteral("left"))) {
    return {o["left"].toInt(), o["top"].toInt(), o["width"].toInt(), o["height"].toInt()};
  }
  return {o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt()};
}

QSize SizeOf(const QJsonValue& value) {
  return {value.toObject()["width"].toInt(), value.toObject()["height"].toInt()};
}

int Device(int logical, double ratio) {
  return static_cast<int>(std::lround(logical * ratio));
}

class HighDpiEndToEndTest : public EndToEndFixture,
                            public ::testing::WithParamInterface<ScaleCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(StartCardServices()); }
};

// A search reads the card, the frame is dragged with the mouse and the
// receiver picked by a click, all through the X server.
TEST_P(HighDpiEndToEndTest, TheWindowIsScaledAndReadsTheCardAsAt100) {
  const ScaleCase& c = GetParam();
  // A screen of 1280 x 1024 logical pixels.
  ASSERT_TRUE(StartXServer(Device(1280, c.ratio), Device(1024, c.ratio), c.dpi));

  const SampleCard& sample = FourLineCard();
  const QString card = WorkFile(QStringLiteral("card.png"));
  ASSERT_TRUE(SaveQuizCard(sample.card, card, c.cardScale));
  // Right of the main window (50 + 554 logical pixels wide), in the X
  // server's pixels.
  FakeMirrorProcess::Options options;
  options.image = card.toStdString();
  options.x = Device(620, c.ratio);
  options.y = Device(50, c.ratio);
  options.width = kCardWidth * c.cardScale;
  options.height = kCardHeight * c.cardScale;
  FakeMirrorProcess mirror(options);
  ASSERT_TRUE(mirror.Ready());

  const QString pick = QStringLiteral("pick=%1,%2")
                           .arg(options.x + options.width / 2)
                           .arg(options.y + options.height / 2);
  const ScenarioRun run =
      Drive(("token,search,wait," + pick + ",frame=20,60,150,200,close").toStdString());
  ASSERT_TRUE(run.ExitedCleanly()) << "status " << run.status;
  const QJsonObject& state = run.state;

  // The layout in logical pixels, drawn with `ratio` device pixels each.
  EXPECT_DOUBLE_EQ(state["devicePixelRatio"].toDouble(), c.ratio);
  const QRect logical = RectOf(state["frame"]);
  EXPECT_EQ(logical, QRect(50, 50, 554, 687));
  const QRect onScreen = RectOf(state["onScreen"]);
  EXPECT_NEAR(onScreen.x(), 50 * c.ratio, 1.0);
  EXPECT_NEAR(onScreen.width(), logical.width() * c.ratio, 1.0);
  EXPECT_NEAR(onScreen.height(), logical.height() * c.ratio, 1.0);

  // The same question and options as at 100 %, from a crop of at least as
  // many pixels.
  ASSERT_EQ(state["waits"].toArray().size(), 1);
  const QJsonObject wait = state["waits"][0].toObject();
  EXPECT_FALSE(wait["timedOut"].toBool());
  EXPECT_EQ(RowsOf(wait["rows"]), ExpectedRows(sample));
  EXPECT_EQ(wait["marked"].toArray(), (QJsonArray{false, true, false}));  // 北京, found most
  EXPECT_EQ(wait["recognition"].toString(), sample.question + QStringLiteral("\r\n"));
  EXPECT_TRUE(wait["address"].toString().startsWith(QString::fromStdString(drive_.searchBase) +
                                                    QStringLiteral("/s?wd=")));
  EXPECT_EQ(SizeOf(state["screenPicture"]),
            QSize(kCardWidth * c.cardScale, kCardHeight * c.cardScale));
  EXPECT_EQ(SizeOf(state["searches"][0].toObject()["ocrImage"]), c.crop);
  EXPECT_EQ(CardOcr().LastUploadSize(), c.crop);
  EXPECT_EQ(state["messages"].toArray().size(), 1);  // the token's only

  // The click picked the receiver; the drag put the frame where the mouse
  // went, in logical pixels.
  EXPECT_EQ(state["receiverLabel"].toString(), QStringLiteral("投屏窗口：CHWindow"));
  EXPECT_NE(state["keyFile"].toString().indexOf(QStringLiteral("[Mirror]\r\nwindow=CHWindow")), -1)
      << state["keyFile"].toString().toStdString();
  EXPECT_EQ(RectOf(state["captureRegion"]), QRect(20, 60, 150, 200));
}

INSTANTIATE_TEST_SUITE_P(Scales, HighDpiEndToEndTest, ::testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace qa::test
