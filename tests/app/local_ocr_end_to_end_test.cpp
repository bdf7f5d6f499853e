// The whole program reading the question with the local engine: the real
// main window (run by the scenario driver) on an X server of its own, a fake
// receiver showing a phone card at 540 x 960, and stand-ins of the OCR and
// search services. The OCR stand-in fails, or is never asked: the rows come
// from the pixels through the local engine.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <memory>
#include <string>
#include <vector>

#include "end_to_end_fixture.h"
#include "fake_mirror_process.h"
#include "fault_services.h"
#include "phone_card.h"

namespace qa::test {
namespace {

const QString kTokenReceived = QStringLiteral("获取access_token成功,请在答题时点击搜索按钮查询");

// 上海 once and 北京 twice per page: five pages give 5, 10, 0.
RawReply GoodPage() {
  return HtmlReply(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>上海</p>"
      "<p>北京</p><p>北京</p></body></html>");
}

class LocalOcrEndToEndTest : public EndToEndFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartXServer());
    PhoneCard card;
    card.number = 3;
    card.question = QStringLiteral("下列哪个城市是首都？");
    card.options = {QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("广州")};
    card.dark = true;
    const QString png = WorkFile(QStringLiteral("card.png"));
    ASSERT_TRUE(ShownByReceiver(RenderPhoneCard(card), 540).save(png, "PNG"));
    FakeMirrorProcess::Options options;
    options.image = png.toStdString();
    options.x = 700;
    options.y = 20;
    options.width = 540;
    options.height = 960;
    mirror_ = std::make_unique<FakeMirrorProcess>(options);
    ASSERT_TRUE(mirror_->Ready());
    drive_.timeoutMs = 30000;
  }

  std::unique_ptr<FakeMirrorProcess> mirror_;
};

TEST_F(LocalOcrEndToEndTest, TheLocalEngineAnswersWhenChosenOrWhenTheCloudFails) {
  struct Case {
    const char* name;
    std::string engine;
    std::string steps;
    int uploads;
    std::vector<ScenarioMessage> messages;
  };
  const std::vector<Case> cases = {
      {"auto, the cloud answers an error",
       "auto",
       "token,search,wait,close",
       1,
       {{kTokenReceived, "none", 0}}},
      {"local, no token", "local", "search,wait,close", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedOcrService ocr([](int) {
      return JsonReply(R"({"error_code":18,"error_msg":"Open api qps request limit reached"})");
    });
    ScriptedSearchService search([](const QString&, int) { return GoodPage(); });
    ASSERT_TRUE(ocr.Ok() && search.Ok());
    UseServices(ocr.BaseUrl(), search.BaseUrl());
    const ScenarioRun run = Drive(c.steps, {"--ocr-engine", c.engine});
    ASSERT_FALSE(run.state.isEmpty());
    EXPECT_EQ(RowsOf(run.state["rows"]),
              (ScenarioRows{{"上海", "5"}, {"北京", "10"}, {"广州", "0"}}));
    EXPECT_EQ(run.state["recognition"].toString(), QStringLiteral("下列哪个城市是首都？\r\n"));
    EXPECT_EQ(MessagesOf(run.state), c.messages);
    const QJsonObject searched = run.state["searches"].toArray()[0].toObject();
    EXPECT_EQ(searched["ocrEngine"].toString(), QStringLiteral("local"));
    EXPECT_GT(searched["ocrMs"].toInt(), 0);
    EXPECT_EQ(ocr.OcrRequests(), c.uploads);
    // The run's engine is not saved over the key file's.
    EXPECT_EQ(run.state["keyFile"].toString().indexOf(QStringLiteral("[OCR]")), -1);
  }
}

}  // namespace
}  // namespace qa::test
