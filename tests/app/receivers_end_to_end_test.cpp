// The receivers players run on Linux, end to end: the real main window (run by
// the scenario driver) on an X server of its own, fake receivers of each kind
// and HTTPS stand-ins of the OCR and search services.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <memory>
#include <string>

#include "end_to_end_fixture.h"
#include "fake_mirror_process.h"
#include "ocr_stand_in.h"
#include "sample_cards.h"

namespace qa::test {
namespace {

// The receiver the driver reports: "screen", or the class and title of the
// window copied and whether that was only its own area.
struct UsedReceiver {
  QString windowClass, title;
  qint64 id = 0;
  bool clientArea = false;
};

UsedReceiver ReceiverOf(const QJsonObject& state) {
  const QJsonObject r = state["receiver"].toObject();
  return {r["class"].toString(), r["title"].toString(), r["id"].toInteger(),
          r["clientArea"].toBool()};
}

class ReceiversEndToEndTest : public EndToEndFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartXServer());
    ASSERT_TRUE(StartCardServices());
  }

  // A receiver of `kind` showing the card, drawn at `scale`, at x, y; the
  // picture is the card's size unless given.
  std::unique_ptr<FakeMirrorProcess> Receiver(const std::string& kind, int scale, int x, int y,
                                              int width = 0, int height = 0) {
    const QString path = WorkFile(QString::fromStdString(kind) + QStringLiteral(".png"));
    EXPECT_TRUE(SaveQuizCard(FourLineCard().card, path, scale));
    FakeMirrorProcess::Options options;
    options.kind = kind;
    options.image = path.toStdString();
    options.x = x;
    options.y = y;
    options.width = width > 0 ? width : kCardWidth * scale;
    options.height = height > 0 ? height : kCardHeight * scale;
    auto receiver = std::make_unique<FakeMirrorProcess>(options);
    EXPECT_TRUE(receiver->Ready());
    return receiver;
  }

  // The three kinds side by side right of the main window, apart.
  void StartAllKinds() {
    chwindow_ = Receiver("chwindow", 1, 620, 0);
    scrcpy_ = Receiver("scrcpy", 1, 880, 0, 360, 480);
    uxplay_ = Receiver("uxplay", 1, 880, 500, 360, 480);
  }

  QJsonObject Run(const std::string& steps) { return Drive(steps).state; }

  std::unique_ptr<FakeMirrorProcess> chwindow_, scrcpy_, uxplay_;
};

// A phone-sized receiver without children is found without any setting; the
// picture box shows it at half its size, and the question goes to the OCR at
// the receiver's own resolution, where the stand-in still knows the card.
TEST_F(ReceiversEndToEndTest, FindsAPhoneSizedReceiverAndReadsItAtItsResolution) {
  const struct {
    const char* kind;
    const char* windowClass;
    const char* title;
  } cases[] = {{"scrcpy", "scrcpy", "Pixel 7"}, {"uxplay", "", "UxPlay@host"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto receiver = Receiver(c.kind, 2, 640, 100);
    ASSERT_TRUE(receiver->Ready());
    const QJsonObject state = Run("token,search,wait,close");
    ASSERT_FALSE(state.isEmpty());
    const UsedReceiver used = ReceiverOf(state);
    EXPECT_EQ(used.windowClass, c.windowClass);
    EXPECT_EQ(used.title, c.title);
    EXPECT_EQ(used.id, static_cast<qint64>(receiver->Picture()));
    EXPECT_TRUE(used.clientArea);
    EXPECT_EQ(state["screenPicture"].toObject(), (QJsonObject{{"width", 496}, {"height", 784}}));
    EXPECT_EQ(state["cropPicture"].toObject(), (QJsonObject{{"width", 448}, {"height", 332}}));
    EXPECT_EQ(CardOcr().LastUploadSize(), QSize(448, 332));
    EXPECT_EQ(RowsOf(state["rows"]), ExpectedRows(FourLineCard()));
    // Only the token's message: no complaint about unreadable lines.
    EXPECT_EQ(state["messages"].toArray().size(), 1);
    ASSERT_TRUE(receiver->Close());
  }
}

// With every kind running, the default stays the "CHWindow" receiver and its
// crop as the picture box shows it; [Mirror] window names another.
TEST_F(ReceiversEndToEndTest, TheKeyFileNamesTheReceiver) {
  StartAllKinds();
  const struct {
    const char* name;             // [Mirror] window; nullptr: no such section
    FakeMirrorProcess* expected;  // nullptr: the whole screen
  } cases[] = {
      {nullptr, chwindow_.get()}, {"UxPlay@host", uxplay_.get()},   {"scrcpy", scrcpy_.get()},
      {"Pixel", scrcpy_.get()},   {"fake_mirror", chwindow_.get()}, {"no such receiver", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(default)");
    std::string keys = "[Apikey]\r\nclient_id=e2e-api\r\n";
    if (c.name != nullptr) keys += std::string("[Mirror]\r\nwindow=") + c.name + "\r\n";
    WriteKeyFile(keys);
    const QJsonObject state = Run("token,search,close");
    ASSERT_FALSE(state.isEmpty());
    if (c.expected == nullptr) {
      EXPECT_EQ(state["receiver"].toString(), QStringLiteral("screen"));
      EXPECT_EQ(state["screenPicture"].toObject()["width"].toInt(), 1280);
    } else {
      EXPECT_EQ(ReceiverOf(state).id, static_cast<qint64>(c.expected->Picture()));
    }
    const QString label = state["receiverLabel"].toString();
    EXPECT_TRUE(c.name == nullptr ? label.contains(QStringLiteral("自动"))
                                  : label.endsWith(QString::fromUtf8(c.name)))
        << label.toStdString();
    // The name stays in the key file as it was.
    const std::string saved = state["keyFile"].toString().toStdString();
    EXPECT_EQ(saved.find("[Mirror]") != std::string::npos, c.name != nullptr) << saved;
  }
  // The default found the card and cut it as the picture box shows it.
  WriteKeyFile("");
  const QJsonObject state = Run("token,search,wait,close");
  EXPECT_EQ(RowsOf(state["rows"]), ExpectedRows(FourLineCard()));
  EXPECT_EQ(state["cropPicture"].toObject(), (QJsonObject{{"width", 224}, {"height", 166}}));
}

// "选择投屏窗口" and a click on a receiver: the search copies it, the window
// names it and the key file keeps it. A click on quizassist itself or on no
// window changes nothing.
TEST_F(ReceiversEndToEndTest, PicksTheReceiverByAClick) {
  StartAllKinds();
  const struct {
    const char* at;
    FakeMirrorProcess* expected;
    const char* saved;  // the [Mirror] window kept; nullptr: none
  } cases[] = {
      {"1000,200", scrcpy_.get(), "scrcpy"},    {"1000,700", uxplay_.get(), "UxPlay@host"},
      {"700,420", chwindow_.get(), "CHWindow"},  // on its toolbar
      {"300,400", chwindow_.get(), nullptr},     // on quizassist: cancelled
      {"100,900", chwindow_.get(), nullptr},     // on no window: cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    WriteKeyFile("");
    const QJsonObject state = Run(std::string("pick=") + c.at + ",search,close");
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(ReceiverOf(state).id, static_cast<qint64>(c.expected->Picture()));
    const std::string saved = state["keyFile"].toString().toStdString();
    if (c.saved == nullptr) {
      EXPECT_EQ(saved.find("[Mirror]"), std::string::npos) << saved;
      EXPECT_TRUE(state["receiverLabel"].toString().contains(QStringLiteral("自动")));
    } else {
      EXPECT_NE(saved.find(std::string("[Mirror]\r\nwindow=") + c.saved + "\r\n"),
                std::string::npos)
          << saved;
      EXPECT_EQ(state["receiverLabel"].toString(),
                QStringLiteral("投屏窗口：") + QString::fromUtf8(c.saved));
    }
  }
}

}  // namespace
}  // namespace qa::test
