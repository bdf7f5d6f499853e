#include "scoring/answer_mark.h"

#include <gtest/gtest.h>

#include "fake_controls.h"
#include "scoring/scoring_worker.h"

namespace qa {
namespace {

const Text kQuerying = "\xB2\xE9\xD1\xAF\xD6\xD0..";  // 查询中..
const Text kFailed(kSearchFailed);

TEST(MarkedRows, MarksTheMostOrForNegativeQuestionsTheFewestMatches) {
  struct Case {
    const char* name;
    std::vector<Text> results;
    bool fewestWins;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"the highest count", {"5", "12", "0"}, false, {false, true, false}},
      {"negative question: the lowest count", {"5", "12", "3"}, true, {false, false, true}},
      {"negative question: zero is the lowest", {"5", "0", "3"}, true, {false, true, false}},
      {"counts compare as numbers, not as text", {"9", "10", "100"}, false, {false, false, true}},
      {"a tie at the top marks both", {"7", "2", "7"}, false, {true, false, true}},
      {"a tie at the bottom of a negative question marks both",
       {"1", "4", "1"},
       true,
       {true, false, true}},
      {"a tie below the top marks only the top", {"2", "2", "9"}, false, {false, false, true}},
      {"all equal", {"4", "4", "4"}, false, {false, false, false}},
      {"all zero", {"0", "0", "0"}, false, {false, false, false}},
      {"all zero, negative question", {"0", "0", "0"}, true, {false, false, false}},
      {"a row still querying", {"5", kQuerying, "1"}, false, {false, false, false}},
      {"a row not started yet", {"5", "", "1"}, false, {false, false, false}},
      {"a failed search", {kFailed, kFailed, kFailed}, false, {false, false, false}},
      {"one failed row among counts", {"5", kFailed, "1"}, true, {false, false, false}},
      {"something else than a count", {"5", "-1", "1"}, false, {false, false, false}},
      {"a count beyond any integer",
       {"5", "99999999999999999999999", "1"},
       false,
       {false, false, false}},
      {"no rows", {}, false, {}},
      {"one row", {"3"}, false, {false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkedRows(c.results, c.fewestWins), c.expected) << c.name;
  }
}

TEST(MarkAnswer, MarksTheListsRowsAndUnmarksTheOthers) {
  test::FakeControls window;
  window.SetRows({"a", "b", "c"});
  window.SetRowMarked(0, true);  // left from before: the counts now say otherwise
  window.SetCellText(0, 1, "1");
  window.SetCellText(1, 1, "8");
  window.SetCellText(2, 1, "3");
  MarkAnswer(window, false);
  auto rows = window.Rows();
  EXPECT_FALSE(rows[0].marked);
  EXPECT_TRUE(rows[1].marked);
  EXPECT_FALSE(rows[2].marked);
  MarkAnswer(window, true);
  rows = window.Rows();
  EXPECT_TRUE(rows[0].marked);
  EXPECT_FALSE(rows[1].marked);
  EXPECT_FALSE(rows[2].marked);
}

}  // namespace
}  // namespace qa
