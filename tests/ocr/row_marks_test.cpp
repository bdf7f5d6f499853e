// A reading mended by what the row's image shows of its marks.
#include "ocr/row_marks.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

// Each case gives the reading, the marks the image shows, and the reading expected from
// MendedByMarks; the cases show that quotes are turned only when the reading holds as many quotes
// as the image shows marks.
TEST(MendedByMarks, TurnsTheMarksTheImageShows) {
  const QuoteMark opening{0, 1, QuoteMark::kOpening}, closing{0, 1, QuoteMark::kClosing};
  // The third field picks the ring's width: in the cases below true turns a read 0 into O and
  // false leaves the zero.
  const RingMark wide{0, 1, true}, narrow{0, 1, false};
  struct Case {
    const char* name;
    const char* reading;
    RowMarks marks;
    const char* mended;
  };
  const Case cases[] = {
      {"nothing shown", "北京", {}, "北京"},
      {"quotes turned as drawn",
       "“诗仙“李白",
       {LastMark::kOther, {}, {opening, closing}, {}},
       "“诗仙”李白"},
      {"another number of quotes: left alone",
       "“诗仙李白",
       {LastMark::kOther, {}, {opening, closing}, {}},
       "“诗仙李白"},
      {"an opening quote run into the number's dot",
       "5.人间天堂”",
       {LastMark::kOther, {}, {opening, closing}, {}},
       "5.“人间天堂”"},
      {"the same without a number: left alone",
       "人间天堂”",
       {LastMark::kOther, {}, {opening, closing}, {}},
       "人间天堂”"},
      {"a wide ring is an O", "H20", {LastMark::kOther, {}, {}, {wide}}, "H2O"},
      {"a narrow ring stays a zero", "G20", {LastMark::kOther, {}, {}, {narrow}}, "G20"},
      {"a question mark read as 9", "第29", {LastMark::kStrokeOverDot, {}, {}, {}}, "第2？"},
      {"a middle dot read as a full stop",
       "出自达。",
       {LastMark::kMiddleDot, {}, {}, {}},
       "出自达·"},
  };
  // Each failure is reported with the case's name.
  for (const Case& c : cases) EXPECT_EQ(MendedByMarks(c.reading, c.marks), c.mended) << c.name;
}

}  // namespace
}  // namespace qa
