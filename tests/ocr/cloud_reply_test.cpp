// Which OCR replies are answers (their lines) and which are failures that
// send the auto choice to the local engine.
#include <gtest/gtest.h>

#include "ocr/cloud_ocr.h"

namespace qa {
namespace {

TEST(OcrReplyLines, AnswersAndFailures) {
  struct Case {
    const char* reply;
    bool answered;
    TextArray lines;
  };
  const Case cases[] = {
      {R"({"words_result":[{"words":"a"},{"words":"b"}],"words_result_num":2})", true, {"a", "b"}},
      {R"({"words_result":[]})", true, {}},
      {R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})", false, {}},
      {R"({"words_result":"abc"})", false, {"", "", ""}},
      {"not json", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    TextArray lines;
    const std::string reply = c.reply;
    EXPECT_EQ(OcrReplyLines(Bytes(reply.begin(), reply.end()), lines), c.answered) << c.reply;
    EXPECT_EQ(lines, c.lines) << c.reply;
  }
}

}  // namespace
}  // namespace qa
