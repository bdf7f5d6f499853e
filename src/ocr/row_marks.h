// What a row's image shows of the marks the Chinese models misread or drop:
// the shape of its last mark, its middle dots, which way its double quotes
// face, and which of its ring-shaped glyphs are as wide as a capital O. The
// reader mends its readings with them (ReadTextLines).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ocr/pix_handles.h"

namespace qa {

// The shape of a row's last mark, which the fast Chinese model sometimes
// misreads: a narrow question mark as "9", a middle dot as "。".
enum class LastMark {
  kOther,
  kStrokeOverDot,  // ? ！ ？
  kMiddleDot,      // a small dot at half the text's height: ·
};

// A double quotation mark seen in a row's image.
struct QuoteMark {
  int x0 = 0, x1 = 0;  // the columns of the image it takes
  enum Shape { kStraight, kOpening, kClosing } shape = kStraight;
};

// A glyph drawn as one ring around a hole about as tall as itself (O, 0, o,
// D, Q, 口). A capital O is wider than a zero; in some fonts only a little.
struct RingMark {
  int x0 = 0, x1 = 0;  // the columns of the image it takes
  bool wide = false;
};

struct RowMarks {
  LastMark last = LastMark::kOther;
  // The columns (first, one past the last) of the middle dots (·): small
  // round filled marks at half the text's height, alone in their columns,
  // with clear space on both sides.
  std::vector<std::pair<int, int>> middleDots;
  std::vector<QuoteMark> doubleQuotes;  // left to right
  std::vector<RingMark> rings;          // left to right
};

// The marks of a row image (8 bits, dark text on white).
RowMarks FindRowMarks(PIX* grey);

// A reading (UTF-8) of a row mended by what the row's image shows: a last
// mark drawn as a stroke over a dot read as "9" is a question mark, a middle
// dot that ends the row read as "。" is "·", curly double quotes turned the
// way they are drawn, and zeros drawn as wide rings capital Os. Readings
// that differ only in those then agree.
std::string MendedByMarks(std::string text, const RowMarks& marks);

}  // namespace qa
