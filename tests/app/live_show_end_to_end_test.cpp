// A show played as players on Linux play it: the search key pressed while
// another window has the focus (grabbed on the X server) or while another
// program holds it, the question frame dragged into place with the mouse,
// both kept in the key file, and the likely answer marked in the rows. The
// real main window (run by the scenario driver) on an X server of its own,
// against scripted stand-ins of the OCR and search services.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card_mirror.h"
#include "end_to_end_fixture.h"
#include "fault_services.h"
#include "hotkey/global_hotkey.h"
#include "program_process.h"
#include "x_input.h"

namespace qa::test {
namespace {

const QString kTokenReceived = QStringLiteral("获取access_token成功,请在答题时点击搜索按钮查询");
const QString kFailed = QStringLiteral("搜索失败");

QStringList CardLines(const QString& question = QStringLiteral("3.下列哪个城市是中国的首都")) {
  return {question, QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("广州")};
}

// A result page holding each option as often as asked.
RawReply PageWith(int shanghai, int beijing, int guangzhou) {
  std::string body = "<html><head><meta charset=\"utf-8\"></head><body>";
  for (int i = 0; i < shanghai; ++i) body += "<p>上海</p>";
  for (int i = 0; i < beijing; ++i) body += "<p>北京</p>";
  for (int i = 0; i < guangzhou; ++i) body += "<p>广州</p>";
  return HtmlReply(body + "</body></html>");
}

std::vector<bool> MarkedOf(const QJsonValue& marked) {
  std::vector<bool> out;
  for (const QJsonValue& v : marked.toArray()) out.push_back(v.toBool());
  return out;
}

QRect RectOf(const QJsonValue& value) {
  const QJsonObject o = value.toObject();
  return {o["left"].toInt(), o["top"].toInt(), o["width"].toInt(), o["height"].toInt()};
}

QSize SizeOf(const QJsonValue& value) {
  const QJsonObject o = value.toObject();
  return {o["width"].toInt(), o["height"].toInt()};
}

class LiveShowEndToEndTest : public EndToEndFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartXServer());
    mirror_ = StartCardMirror({QStringLiteral("card"), CardLines()},
                              WorkFile(QStringLiteral("card.png")));
    ASSERT_TRUE(mirror_ != nullptr);
    UseServices(ocr_.BaseUrl(), search_->BaseUrl());
  }

  std::unique_ptr<FakeMirrorProcess> mirror_;
  ScriptedOcrService ocr_{[](int) { return JsonReply(OcrLinesJson(CardLines())); }};
  std::unique_ptr<ScriptedSearchService> search_ = std::make_unique<ScriptedSearchService>(
      [](const QString&, int) { return PageWith(1, 2, 0); });
};

// F9 pressed while the receiver's window has the focus runs the search; in
// quizassist's own window it runs it once, not once for the grab and once
// for the window's key.
TEST_F(LiveShowEndToEndTest, TheSearchKeyWorksFromAnotherWindowAndOnceInItsOwn) {
  ASSERT_TRUE(ocr_.Ok() && search_->Ok());
  bool otherWindowFocused = false;
  const ScenarioRun run =
      Drive("token,sync,await-search,activate,sync,await-search,sleep=500,close", {}, [&](int n) {
        if (n == 1) {
          ASSERT_TRUE(FocusWindowOnScreen(mirror_->TopLevel()));
          otherWindowFocused = FocusedWindowOnScreen() == mirror_->TopLevel();
        }
        ASSERT_TRUE(PressKeyOnScreen("F9"));
      });
  EXPECT_TRUE(otherWindowFocused);
  EXPECT_TRUE(run.state["hotkeyHeld"].toBool());
  const QJsonArray waits = run.state["waits"].toArray();
  ASSERT_EQ(waits.size(), 2);
  for (const QJsonValue& wait : waits) {
    EXPECT_FALSE(wait.toObject()["timedOut"].toBool());
    EXPECT_EQ(RowsOf(wait.toObject()["rows"]),
              (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
    EXPECT_EQ(MarkedOf(wait.toObject()["marked"]), (std::vector<bool>{false, true, false}));
  }
  EXPECT_EQ(run.state["searches"].toArray().size(), 2);
  EXPECT_EQ(ocr_.OcrRequests(), 2);
  EXPECT_EQ(MessagesOf(run.state), (std::vector<ScenarioMessage>{{kTokenReceived, "none", 0}}));
}

// "quizassist --search", the command a player binds to a key in the
// desktop's settings, makes the running copy search as a click would, while
// another window keeps the focus; it ends at once with status 0. Without a
// copy running it ends with status 1 and one line.
TEST_F(LiveShowEndToEndTest, TheSearchCommandMakesTheRunningCopySearch) {
  ASSERT_TRUE(ocr_.Ok() && search_->Ok());
  const std::string command = std::string(QA_PROGRAM_PATH) + " --search";
  std::string output;
  int status = RunCommand(command, &output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(output.rfind("quizassist: no copy of quizassist runs on this display", 0), 0u)
      << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;

  // The command runs while the driver goes on to wait for the search.
  std::thread searching;
  const ScenarioRun run = Drive("token,sync,await-search,close", {"--answer-copies"}, [&](int) {
    ASSERT_TRUE(FocusWindowOnScreen(mirror_->TopLevel()));
    searching = std::thread([&] { status = RunCommand(command, &output); });
  });
  if (searching.joinable()) searching.join();
  ASSERT_TRUE(run.ExitedCleanly()) << run.status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << output;
  EXPECT_EQ(output, "");
  const QJsonArray waits = run.state["waits"].toArray();
  ASSERT_EQ(waits.size(), 1);
  EXPECT_FALSE(waits[0].toObject()["timedOut"].toBool());
  EXPECT_EQ(RowsOf(waits[0].toObject()["rows"]),
            (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
  EXPECT_EQ(ocr_.OcrRequests(), 1);
}

// Another program holds F9: the window says so once (no message box) and the
// key still runs the search inside the window.
TEST_F(LiveShowEndToEndTest, AKeyHeldByAnotherProgramStillWorksInTheWindow) {
  ASSERT_TRUE(ocr_.Ok() && search_->Ok());
  GlobalHotkey otherProgram({0xFFC6 /* F9 */, 0});
  ASSERT_EQ(otherProgram.State(), HotkeyGrab::kHeld);
  const ScenarioRun run = Drive("token,wait,f9,wait,close");
  EXPECT_FALSE(run.state["hotkeyHeld"].toBool());
  const QJsonArray waits = run.state["waits"].toArray();
  ASSERT_EQ(waits.size(), 2);
  EXPECT_EQ(waits[0].toObject()["recognition"].toString(),
            QStringLiteral("热键 F9 已被其他程序占用，只在本窗口内有效\r\n"));
  EXPECT_EQ(RowsOf(waits[1].toObject()["rows"]),
            (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
  EXPECT_EQ(MessagesOf(run.state), (std::vector<ScenarioMessage>{{kTokenReceived, "none", 0}}));
}

// With [Hotkey] global=0 nothing is grabbed: the key runs the search only
// inside the window, and a press in another window does nothing.
TEST_F(LiveShowEndToEndTest, WithTheGrabTurnedOffTheKeyWorksOnlyInTheWindow) {
  ASSERT_TRUE(ocr_.Ok() && search_->Ok());
  WriteKeyFile("[Hotkey]\r\nglobal=0\r\n");
  const ScenarioRun run = Drive("token,sync,sleep=500,wait,f9,wait,close", {}, [&](int) {
    ASSERT_TRUE(FocusWindowOnScreen(mirror_->TopLevel()));
    ASSERT_TRUE(PressKeyOnScreen("F9"));
  });
  EXPECT_FALSE(run.state["hotkeyHeld"].toBool());
  const QJsonArray waits = run.state["waits"].toArray();
  ASSERT_EQ(waits.size(), 2);
  EXPECT_TRUE(RowsOf(waits[0].toObject()["rows"]).empty());
  EXPECT_EQ(waits[0].toObject()["recognition"].toString(), QString());  // no notice
  EXPECT_EQ(RowsOf(waits[1].toObject()["rows"]),
            (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
  EXPECT_EQ(run.state["searches"].toArray().size(), 1);
  EXPECT_EQ(ocr_.OcrRequests(), 1);
}

// A press while a search waits for its upload is dropped, as a click is.
TEST_F(LiveShowEndToEndTest, APressDuringASearchIsIgnored) {
  ScriptedOcrService slowOcr([](int) {
    RawReply reply = JsonReply(OcrLinesJson(CardLines()));
    reply.delay = std::chrono::milliseconds(1500);
    return reply;
  });
  ASSERT_TRUE(slowOcr.Ok() && search_->Ok());
  UseServices(slowOcr.BaseUrl(), search_->BaseUrl());
  std::thread presser;
  bool pressed = false;
  const ScenarioRun run = Drive("token,sync,search,wait,sleep=500,close", {}, [&](int) {
    // Once the search that follows waits for its upload.
    presser = std::thread([&] {
      pressed = slowOcr.WaitForOcrRequests(1, std::chrono::seconds(20)) && PressKeyOnScreen("F9");
    });
  });
  if (presser.joinable()) presser.join();
  EXPECT_TRUE(pressed);
  ASSERT_TRUE(run.ExitedCleanly());
  EXPECT_TRUE(run.state["hotkeyHeld"].toBool());
  EXPECT_EQ(run.state["searches"].toArray().size(), 1);
  EXPECT_EQ(slowOcr.OcrRequests(), 1);
  EXPECT_EQ(RowsOf(run.state["rows"]),
            (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
}

// The key and the frame come from the key file; the frame dragged with the
// mouse is what the next search cuts out, and goes back into the file at
// close beside the keys.
TEST_F(LiveShowEndToEndTest, TheKeyAndTheFrameComeFromTheKeyFileAndGoBackIntoIt) {
  ASSERT_TRUE(ocr_.Ok() && search_->Ok());
  WriteKeyFile(
      "[Apikey]\r\nclient_id=old\r\n\r\n[Secret Key]\r\nclient_secret=old\r\n\r\n"
      "[Hotkey]\r\nkey=Ctrl+Alt+Q\r\nglobal=1\r\n\r\n"
      "[Frame]\r\nleft=20\r\ntop=40\r\nwidth=200\r\nheight=150\r\n");
  const ScenarioRun run = Drive("token,sync,await-search,frame=30,60,180,120,search,wait,close", {},
                                [&](int) { ASSERT_TRUE(PressKeyOnScreen("Control_L+Alt_L+q")); });
  EXPECT_TRUE(run.state["hotkeyHeld"].toBool());
  const QJsonArray searches = run.state["searches"].toArray();
  ASSERT_EQ(searches.size(), 2);
  // Each search cut out the frame of its click (the card shows at its own size).
  EXPECT_EQ(SizeOf(searches[0].toObject()["ocrImage"]), QSize(200, 150));
  EXPECT_EQ(SizeOf(searches[1].toObject()["ocrImage"]), QSize(180, 120));
  EXPECT_EQ(RectOf(run.state["captureRegion"]), QRect(30, 60, 180, 120));
  EXPECT_EQ(
      KeyFileContent(),
      "[Apikey]\r\nclient_id=scripted-api\r\n\r\n[Secret Key]\r\nclient_secret=scripted-secret"
      "\r\n\r\n[Hotkey]\r\nkey=Ctrl+Alt+Q\r\nglobal=1\r\n\r\n"
      "[Frame]\r\nleft=30\r\ntop=60\r\nwidth=180\r\nheight=120\r\n");
}

// The likely answer marked: the most matches, every tied row, the fewest for
// a question asked in the negative, nothing when all counts are equal or the
// search failed.
TEST_F(LiveShowEndToEndTest, TheLikelyAnswerIsMarked) {
  struct Case {
    const char* name;
    QString question;
    RawReply page;
    ScenarioRows rows;
    std::vector<bool> marked;
  };
  const std::vector<Case> cases = {
      {"the most matches",
       QStringLiteral("下列哪个城市是首都一"),
       PageWith(1, 2, 0),
       {{"上海", "5"}, {"北京", "10"}, {"广州", "0"}},
       {false, true, false}},
      {"a tie at the top",
       QStringLiteral("下列哪个城市是首都二"),
       PageWith(2, 2, 1),
       {{"上海", "10"}, {"北京", "10"}, {"广州", "5"}},
       {true, true, false}},
      {"a negative question: the fewest",
       QStringLiteral("下列哪个城市不是首都三"),
       PageWith(1, 2, 3),
       {{"上海", "5"}, {"北京", "10"}, {"广州", "15"}},
       {true, false, false}},
      {"all equal",
       QStringLiteral("下列哪个城市是首都四"),
       PageWith(1, 1, 1),
       {{"上海", "5"}, {"北京", "5"}, {"广州", "5"}},
       {false, false, false}},
      {"all zero",
       QStringLiteral("下列哪个城市是首都五"),
       PageWith(0, 0, 0),
       {{"上海", "0"}, {"北京", "0"}, {"广州", "0"}},
       {false, false, false}},
      {"a negative question whose search failed",
       QStringLiteral("下列哪个城市不是首都六"),
       HtmlReply("<p>上海 北京</p>", "HTTP/1.1 503 Service Unavailable"),
       {{"上海", kFailed}, {"北京", kFailed}, {"广州", kFailed}},
       {false, false, false}},
  };
  ScriptedOcrService ocr([&](int n) {
    return JsonReply(OcrLinesJson(CardLines(QStringLiteral("1.") + cases.at(n - 1).question)));
  });
  search_ = std::make_unique<ScriptedSearchService>([&](const QString& question, int) {
    for (const Case& c : cases) {
      if (question == c.question) return c.page;
    }
    return HtmlReply("unknown question", "HTTP/1.1 404 Not Found");
  });
  ASSERT_TRUE(ocr.Ok() && search_->Ok());
  std::string steps = "token,";
  for (std::size_t i = 0; i < cases.size(); ++i) steps += "search,wait,";
  UseServices(ocr.BaseUrl(), search_->BaseUrl());
  const ScenarioRun run = Drive(steps + "close");
  ASSERT_TRUE(run.ExitedCleanly());
  const QJsonArray waits = run.state["waits"].toArray();
  ASSERT_EQ(waits.size(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QJsonObject wait = waits[static_cast<int>(i)].toObject();
    EXPECT_FALSE(wait["timedOut"].toBool());
    EXPECT_EQ(RowsOf(wait["rows"]), cases[i].rows);
    EXPECT_EQ(MarkedOf(wait["marked"]), cases[i].marked);
  }
}

}  // namespace
}  // namespace qa::test
