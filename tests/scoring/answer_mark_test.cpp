/*
 * Checks how answer rows get marked from per-row search counts: MarkedRows picks rows from a list
 * of optional counts, MarkAnswer applies that choice to a window's list from an OptionCounts, and
 * CountText gives the text a row shows. The cases show that a row is marked only when every row
 * has a count and none failed, and only when the best count is not shared by all rows.
 */
#include "scoring/answer_mark.h"

#include <gtest/gtest.h>

#include "fake_controls.h"

namespace qa {
namespace {

TEST(MarkedRows, MarksTheMostOrForNegativeQuestionsTheFewestMatches) {
  using Count = std::optional<OptionCount>;
  // An empty count stands for a row whose search has not reported yet.
  const Count notYet;
  // A count whose second field is true is a failed search; CountText shows kSearchFailed for it.
  const Count failed = OptionCount{0, true};
  struct Case {
    const char* name;
    std::vector<Count> counts;
    bool fewestWins;
    std::vector<bool> expected;
  };
  // Trace for the second case: fewestWins is true, the lowest of 5, 12 and 3 is 3, so only the
  // third row is marked; with a single row or all counts equal nothing stands out and no row is
  // marked.
  const Case cases[] = {
      {"the highest count",
       {OptionCount{5}, OptionCount{12}, OptionCount{0}},
       false,
       {false, true, false}},
      {"negative question: the lowest count",
       {OptionCount{5}, OptionCount{12}, OptionCount{3}},
       true,
       {false, false, true}},
      {"negative question: zero is the lowest",
       {OptionCount{5}, OptionCount{0}, OptionCount{3}},
       true,
       {false, true, false}},
      {"a tie at the top marks both",
       {OptionCount{7}, OptionCount{2}, OptionCount{7}},
       false,
       {true, false, true}},
      {"a tie at the bottom of a negative question marks both",
       {OptionCount{1}, OptionCount{4}, OptionCount{1}},
       true,
       {true, false, true}},
      {"a tie below the top marks only the top",
       {OptionCount{2}, OptionCount{2}, OptionCount{9}},
       false,
       {false, false, true}},
      {"all equal", {OptionCount{4}, OptionCount{4}, OptionCount{4}}, false, {false, false, false}},
      {"all zero", {OptionCount{0}, OptionCount{0}, OptionCount{0}}, false, {false, false, false}},
      {"all zero, negative question",
       {OptionCount{0}, OptionCount{0}, OptionCount{0}},
       true,
       {false, false, false}},
      {"a row not counted yet",
       {OptionCount{5}, notYet, OptionCount{1}},
       false,
       {false, false, false}},
      {"a failed search", {failed, failed, failed}, false, {false, false, false}},
      {"one failed row among counts",
       {OptionCount{5}, failed, OptionCount{1}},
       true,
       {false, false, false}},
      {"counts beyond 32 bits",
       {OptionCount{5'000'000'000}, OptionCount{4'999'999'999}},
       false,
       {true, false}},
      {"no rows", {}, false, {}},
      {"one row", {OptionCount{3}}, false, {false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkedRows(c.counts, c.fewestWins), c.expected) << c.name;
  }
}

// The list's rows show the counts; the marks come from the counts the search
// keeps, whatever the rows show.
TEST(MarkAnswer, MarksTheListsRowsFromTheSearchsCountsAndUnmarksTheOthers) {
  test::FakeControls window;
  window.SetRows({"a", "b", "c"});
  // A mark left from earlier must be cleared even before any count arrives.
  window.SetRowMarked(0, true);  // left from before: the counts now say otherwise
  OptionCounts counts;
  MarkAnswer(window, counts, false);  // nothing counted yet
  EXPECT_FALSE(window.Rows()[0].marked);
  counts.Report(0, {1});
  counts.Report(1, {8});
  MarkAnswer(window, counts, false);  // a row still to come
  EXPECT_FALSE(window.Rows()[1].marked);
  counts.Report(2, {3});
  MarkAnswer(window, counts, false);
  auto rows = window.Rows();
  EXPECT_FALSE(rows[0].marked);
  EXPECT_TRUE(rows[1].marked);
  EXPECT_FALSE(rows[2].marked);
  // Same counts 1, 8 and 3 with fewestWins set: the lowest, row 0, is marked and the mark on row 1
  // is removed.
  MarkAnswer(window, counts, true);
  rows = window.Rows();
  EXPECT_TRUE(rows[0].marked);
  EXPECT_FALSE(rows[1].marked);
  EXPECT_FALSE(rows[2].marked);
}

// What a row shows for a count.
TEST(CountText, TheNumberInDecimalOrTheFailure) {
  EXPECT_EQ(CountText({0}), "0");
  EXPECT_EQ(CountText({1234567890123}), "1234567890123");
  EXPECT_EQ(CountText({0, true}), Text(kSearchFailed));
}

}  // namespace
}  // namespace qa
