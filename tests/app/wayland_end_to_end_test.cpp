// The program in a Wayland session, end to end: the real main window (run by
// the scenario driver on Qt's Wayland platform) in a headless sway session of
// the test's own, a Wayland receiver (app_id "scrcpy") showing a phone card,
// the real screen-cast portal and PipeWire, and HTTPS stand-ins of the OCR and
// search services. The OCR stand-in answers only for a card it knows, so a
// search that ends with the card's rows proves that the pixels came through
// the cast.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "end_to_end_fixture.h"
#include "ocr_stand_in.h"
#include "sample_cards.h"
#include "wayland_session.h"

namespace qa::test {
namespace {

// The restore token the key file keeps ([Mirror] cast_token); empty: none.
std::string CastToken(const QJsonObject& state) {
  const std::string keys = state["keyFile"].toString().toStdString();
  const std::string key = "cast_token=";
  const std::size_t at = keys.find(key);
  if (at == std::string::npos) return {};
  return keys.substr(at + key.size(), keys.find("\r\n", at) - at - key.size());
}

class WaylandEndToEndTest : public EndToEndFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartCardServices()); }

  // Starts the session; the files its processes read go into its folder.
  // Its output has 1280 x 1024 logical pixels at `scale`.
  void StartSession(bool portal, double scale = 1.0) {
    WaylandSession::Options options;
    options.portal = portal;
    options.width = static_cast<int>(1280 * scale);
    options.height = static_cast<int>(1024 * scale);
    ASSERT_TRUE(StartWaylandSession(options));
    card_ = WorkFile(QStringLiteral("card.png"));
    ASSERT_TRUE(SaveQuizCard(FourLineCard().card, card_, 2));
    std::filesystem::permissions(card_.toStdString(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    // The program's window at the left, the receiver right of it: the cast
    // of the output must show the receiver uncovered.
    ASSERT_EQ(Session().Swaymsg("for_window [app_id=\"quizassist\"] move position 0 0"), 0);
    ASSERT_EQ(Session().Swaymsg("for_window [app_id=\"scrcpy\"] move position 700 100"), 0);
    if (scale != 1.0) {
      ASSERT_EQ(Session().Swaymsg("output * scale " + std::to_string(scale)), 0);
    }
  }

  // The fake receiver showing the card at twice its size (496 x 784).
  void StartReceiver() {
    receiver_ = std::make_unique<ChildProcess>(Session().Command(
        {QA_WAYLAND_RECEIVER_PATH, "--image", card_.toStdString(), "--app-id", "scrcpy"},
        {{"QT_QPA_PLATFORM", "wayland"}}));
    std::string line;
    ASSERT_TRUE(receiver_->ReadLine(line, 20000) && line == "ready") << Session().Logs();
  }

  void CloseReceiver() {
    ASSERT_TRUE(receiver_->WriteLine("quit"));
    receiver_->Finish(5000);
    receiver_.reset();
  }

  // Runs the driver in the session with `steps`, and `more` arguments after
  // the others.
  QJsonObject Run(const std::string& steps, const std::function<void(int)>& onSync = {},
                  const std::vector<std::string>& more = {}) {
    return Drive(steps, more, onSync).state;
  }

  std::unique_ptr<ChildProcess> receiver_;
  QString card_;
};

// A click reads the card through the portal and PipeWire, the receiver's
// rectangle cut out of the cast monitor at its own resolution; the key file
// keeps the cast's restore token, and the next start hands it back to the
// portal, which then casts the same source without asking.
TEST_F(WaylandEndToEndTest, AClickReadsTheReceiverThroughTheScreenCast) {
  StartSession(true);
  StartReceiver();
  const QJsonObject first = Run("token,search,wait,close");
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(RowsOf(first["rows"]), ExpectedRows(FourLineCard()));
  EXPECT_EQ(CardOcr().LastUploadSize(), QSize(448, 332));
  EXPECT_EQ(first["receiver"].toObject()["class"].toString(), QStringLiteral("scrcpy"));
  EXPECT_FALSE(first["recognition"].toString().contains(QStringLiteral("投屏")))
      << first["recognition"].toString().toStdString();
  const std::string token = CastToken(first);
  EXPECT_FALSE(token.empty()) << first["keyFile"].toString().toStdString();

  const QJsonObject second = Run("token,search,wait,close");
  EXPECT_EQ(RowsOf(second["rows"]), ExpectedRows(FourLineCard()));
  EXPECT_NE(Session().Logs().find("restore data available"), std::string::npos);
  EXPECT_FALSE(CastToken(second).empty());
}

// Searches whose recognition lines (识别编辑框 after each wait).
std::vector<QString> Recognitions(const QJsonObject& state) {
  std::vector<QString> texts;
  for (const QJsonValue& wait : state["waits"].toArray()) {
    texts.push_back(wait.toObject()["recognition"].toString());
  }
  return texts;
}

std::vector<ScenarioRows> RowsPerWait(const QJsonObject& state) {
  std::vector<ScenarioRows> rows;
  for (const QJsonValue& wait : state["waits"].toArray()) {
    rows.push_back(RowsOf(wait.toObject()["rows"]));
  }
  return rows;
}

// Without the portal the search says so in one line, in no message box,
// and goes on as without a picture; once the desktop has its portal the
// next search reads the card.
TEST_F(WaylandEndToEndTest, WithoutThePortalASearchSaysSoAndTheNextOneTriesAgain) {
  StartSession(false);
  StartReceiver();
  const QJsonObject state = Run("token,search,wait,sync,search,wait,close", [this](int) {
    ASSERT_TRUE(Session().StartPortal()) << Session().Logs();
  });
  ASSERT_FALSE(state.isEmpty());
  const std::vector<QString> texts = Recognitions(state);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("屏幕投屏不可用"))) << texts[0].toStdString();
  EXPECT_EQ(texts[0].count(QStringLiteral("\r\n")), 1);
  for (const ScenarioMessage& message : MessagesOf(state)) {
    EXPECT_FALSE(message.text.contains(QStringLiteral("屏幕投屏"))) << message.text.toStdString();
  }
  EXPECT_EQ(RowsPerWait(state)[1], ExpectedRows(FourLineCard()));
  EXPECT_FALSE(texts[1].contains(QStringLiteral("投屏")));
}

// The receiver closed during the show: the search says it is not on the
// screen and goes on with the whole screen; the portal and its backend gone
// (the cast ends): the search says so. Each time the next search, once the
// receiver and the portal are back, reads the card again.
TEST_F(WaylandEndToEndTest, AReceiverOrACastGoneMidShowIsToldAndTheNextSearchRecovers) {
  StartSession(true);
  StartReceiver();
  const QJsonObject state =
      Run("token,search,wait,sync,search,wait,sync,search,wait,sync,search,wait,sync,search,wait,"
          "close",
          [this](int sync) {
            switch (sync) {
              case 1:
                CloseReceiver();
                break;
              case 2:
                StartReceiver();
                break;
              case 3:
                ASSERT_TRUE(Session().StopPortal());
                break;
              case 4:
                ASSERT_TRUE(Session().StartPortal()) << Session().Logs();
                break;
            }
          });
  ASSERT_FALSE(state.isEmpty());
  const std::vector<QString> texts = Recognitions(state);
  const std::vector<ScenarioRows> rows = RowsPerWait(state);
  ASSERT_EQ(texts.size(), 5u);
  const ScenarioRows card = ExpectedRows(FourLineCard());
  EXPECT_EQ(rows[0], card);
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("屏幕上没有找到投屏窗口")))
      << texts[1].toStdString();
  EXPECT_EQ(rows[2], card);
  EXPECT_TRUE(texts[3].startsWith(QStringLiteral("屏幕投屏已结束"))) << texts[3].toStdString();
  EXPECT_EQ(rows[4], card) << texts[4].toStdString();
}

// Where the desktop binds no keys for programs (sway's portal has no
// GlobalShortcuts) the window says how to bind "quizassist --search"; bound
// in sway and pressed while the receiver has the focus, it searches.
TEST_F(WaylandEndToEndTest, TheSearchCommandBoundInTheDesktopSearchesFromTheReceiver) {
  StartSession(true);
  StartReceiver();
  ASSERT_EQ(Session().Swaymsg(std::string("bindsym F9 exec ") + QA_PROGRAM_PATH + " --search"), 0);
  const QJsonObject state = Run("token,sleep=300,wait,sync,await-search,close",
                                [this](int) {
                                  ASSERT_EQ(Session().Swaymsg("[app_id=\"scrcpy\"] focus"), 0);
                                  ASSERT_EQ(Session().Wtype({"-k", "F9"}), 0);
                                },
                                {"--answer-copies"});
  ASSERT_FALSE(state.isEmpty());
  const std::vector<QString> texts = Recognitions(state);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("quizassist --search"))) << texts[0].toStdString();
  EXPECT_EQ(texts[0].count(QStringLiteral("\r\n")), 1);
  EXPECT_FALSE(state["hotkeyHeld"].toBool());
  EXPECT_EQ(RowsPerWait(state)[1], ExpectedRows(FourLineCard())) << texts[1].toStdString();
  EXPECT_EQ(state["searches"].toArray().size(), 1);
}

// "选择投屏窗口" opens a new cast through the desktop's chooser (here the
// wlroots backend answers at once with the output); the label names the
// choice, and the search copies the receiver through it.
TEST_F(WaylandEndToEndTest, ChoosingTheReceiverGoesThroughTheDesktopsChooser) {
  StartSession(true);
  StartReceiver();
  const QJsonObject state = Run("choose,token,search,wait,close");
  ASSERT_FALSE(state.isEmpty());
  EXPECT_EQ(state["receiverLabel"].toString(),
            QStringLiteral("投屏窗口：屏幕上的 CHWindow、UxPlay、scrcpy（自动）"));
  EXPECT_EQ(RowsOf(state["rows"]), ExpectedRows(FourLineCard()));
  // The chooser's cast is the one kept for the next start.
  EXPECT_FALSE(CastToken(state).empty());
}

// On an output the desktop scales the window is drawn with at least as many
// device pixels as the output has (Qt 6.4 draws at the next whole scale, 2
// for 1.5, and the compositor scales that down), the receiver is cut from
// the cast in the output's pixels, and a search reads the card as at 100 %
// from a crop of at least as many pixels.
TEST_F(WaylandEndToEndTest, OnAScaledOutputTheWindowIsScaledAndReadsTheCard) {
  for (const double scale : {2.0, 1.5}) {
    SCOPED_TRACE(scale);
    StartSession(true, scale);
    StartReceiver();
    const QJsonObject state = Run("token,search,wait,close");
    ASSERT_FALSE(state.isEmpty());
    EXPECT_GE(state["devicePixelRatio"].toDouble(), scale);
    EXPECT_EQ(state["screenPicture"].toObject(),
              (QJsonObject{{"width", 496 * scale}, {"height", 784 * scale}}));
    EXPECT_EQ(CardOcr().LastUploadSize(), QSize(448, 332) * scale);
    EXPECT_EQ(RowsOf(state["rows"]), ExpectedRows(FourLineCard()));
    receiver_.reset();
    EndWaylandSession();
  }
}

}  // namespace
}  // namespace qa::test
