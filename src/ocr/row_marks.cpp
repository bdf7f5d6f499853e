#include "ocr/row_marks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "ocr/pixel_boxes.h"

namespace qa {

namespace {

// Whether no other of `parts` shares a column with `part`: true of Latin
// letters and marks, not of most Chinese characters' strokes.
bool AloneInItsColumns(const PixelBox& part, const std::vector<PixelBox>& parts) {
  return std::none_of(parts.begin(), parts.end(), [&part](const PixelBox& other) {
    return &other != &part && other.x1 > part.x0 && other.x0 < part.x1;
  });
}

// The holes of a part: the light pixels inside its box that the box's edge
// does not reach. How many there are, and the box around them all.
struct Holes {
  int count = 0;
  PixelBox box;
};

Holes HolesOf(PIX* binary, const PixelBox& part) {
  const int w = part.Width(), h = part.Height();
  const l_uint32* data = pixGetData(binary);
  const int wpl = pixGetWpl(binary);
  // 0: light, 1: dark, 2: light and reached.
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      cells[static_cast<std::size_t>(y) * w + x] =
          GET_DATA_BIT(data + (part.y0 + y) * wpl, part.x0 + x) ? 1 : 0;
    }
  }
  std::vector<std::pair<int, int>> stack;
  auto fill = [&](int x, int y) {
    stack.clear();
    stack.emplace_back(x, y);
    cells[static_cast<std::size_t>(y) * w + x] = 2;
    PixelBox filled{x, y, x + 1, y + 1, 0};
    while (!stack.empty()) {
      const auto [cx, cy] = stack.back();
      stack.pop_back();
      ++filled.pixels;
      filled.x0 = std::min(filled.x0, cx);
      filled.y0 = std::min(filled.y0, cy);
      filled.x1 = std::max(filled.x1, cx + 1);
      filled.y1 = std::max(filled.y1, cy + 1);
      const std::pair<int, int> next[] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
      for (const auto& [nx, ny] : next) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        std::uint8_t& cell = cells[static_cast<std::size_t>(ny) * w + nx];
        if (cell == 0) {
          cell = 2;
          stack.emplace_back(nx, ny);
        }
      }
    }
    return filled;
  };
  for (int x = 0; x < w; ++x) {
    for (int y : {0, h - 1}) {
      if (cells[static_cast<std::size_t>(y) * w + x] == 0) fill(x, y);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x : {0, w - 1}) {
      if (cells[static_cast<std::size_t>(y) * w + x] == 0) fill(x, y);
    }
  }
  Holes holes;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (cells[static_cast<std::size_t>(y) * w + x] != 0) continue;
      const PixelBox hole = fill(x, y);
      if (hole.pixels < 2) continue;  // a speck left by the threshold
      holes.box =
          holes.count == 0
              ? hole
              : PixelBox{std::min(holes.box.x0, hole.x0), std::min(holes.box.y0, hole.y0),
                         std::max(holes.box.x1, hole.x1), std::max(holes.box.y1, hole.y1), 0};
      ++holes.count;
    }
  }
  return holes;
}

// The glyphs drawn as one ring around one hole at least half as tall as they
// are and about as high up, standing alone in their columns: O and 0, and
// also o, D, Q and Chinese 口; not 6, 9, A, P or 日. Wide: at least 0.8 as
// wide as high, as a capital O is and a zero is not (about 0.7).
std::vector<RingMark> Rings(PIX* binary, const std::vector<PixelBox>& parts, int band) {
  std::vector<RingMark> rings;
  for (const PixelBox& part : parts) {
    if (part.Height() * 10 < band * 4) continue;  // small letters
    if (!AloneInItsColumns(part, parts)) continue;
    const Holes holes = HolesOf(binary, part);
    if (holes.count != 1 || holes.box.Height() * 2 < part.Height()) continue;
    const int holeCentre = holes.box.y0 + holes.box.y1, centre = part.Height();
    if (std::abs(holeCentre - centre) * 10 > part.Height() * 3) continue;
    rings.push_back({part.x0, part.x1, part.Width() * 10 >= part.Height() * 8});
  }
  std::sort(rings.begin(), rings.end(),
            [](const RingMark& a, const RingMark& b) { return a.x0 < b.x0; });
  return rings;
}

// The dark pixels of a binary image inside a rectangle.
int DarkPixels(PIX* binary, int x0, int y0, int x1, int y1) {
  const l_uint32* data = pixGetData(binary);
  const int wpl = pixGetWpl(binary);
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += GET_DATA_BIT(data + y * wpl, x) ? 1 : 0;
  }
  return count;
}

// The double quotation marks among `parts`: two small strokes side by side
// in the upper half of the text, alone in their columns. A curly mark opens
// (“) when its strokes are heavier at the foot, like a 6, and closes (”) when
// they are heavier at the head, like a 9; a straight one (") is neither.
std::vector<QuoteMark> DoubleQuotes(PIX* binary, const std::vector<PixelBox>& parts, int top,
                                    int band) {
  std::vector<const PixelBox*> strokes;
  for (const PixelBox& part : parts) {
    const bool small = part.Height() * 2 <= band && part.Width() * 10 <= band * 4;
    const bool high = (part.y1 - top) * 10 <= band * 6;
    if (small && high && AloneInItsColumns(part, parts) && part.Height() >= 3) {
      strokes.push_back(&part);
    }
  }
  std::sort(strokes.begin(), strokes.end(),
            [](const PixelBox* a, const PixelBox* b) { return a->x0 < b->x0; });
  std::vector<QuoteMark> quotes;
  for (std::size_t i = 0; i + 1 < strokes.size(); ++i) {
    const PixelBox& left = *strokes[i];
    const PixelBox& right = *strokes[i + 1];
    const int gap = right.x0 - left.x1;
    const bool alike =
        left.Height() * 3 >= right.Height() * 2 && right.Height() * 3 >= left.Height() * 2;
    const bool between = std::any_of(parts.begin(), parts.end(), [&](const PixelBox& other) {
      return other.x0 >= left.x1 && other.x1 <= right.x0;
    });
    if (gap < 0 || gap * 10 > band * 4 || !alike || between) continue;
    int head = 0, foot = 0;
    for (const PixelBox* stroke : {&left, &right}) {
      const int middle = (stroke->y0 + stroke->y1) / 2;
      head += DarkPixels(binary, stroke->x0, stroke->y0, stroke->x1, middle);
      foot +=
          DarkPixels(binary, stroke->x0, middle + (stroke->Height() % 2), stroke->x1, stroke->y1);
    }
    QuoteMark quote{left.x0, right.x1, QuoteMark::kStraight};
    // A clear difference, not the noise of a straight mark's antialiasing.
    if (foot * 4 >= head * 5) quote.shape = QuoteMark::kOpening;
    if (head * 4 >= foot * 5) quote.shape = QuoteMark::kClosing;
    quotes.push_back(quote);
    ++i;
  }
  return quotes;
}

// The reading's last character as the row's last mark shows it: the fast
// Chinese model reads a narrow question mark after digits or Latin letters
// as "9" ("第2？" as "第29", or as "？9"), and a middle dot that ends a wrapped
// line (达·) as "。".
std::string WithLastMark(std::string text, LastMark mark) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  constexpr std::string_view kQuestionMark = "\xEF\xBC\x9F";  // ？
  constexpr std::string_view kFullStop = "\xE3\x80\x82";      // 。
  constexpr std::string_view kMiddleDot = "\xC2\xB7";         // ·
  if (mark == LastMark::kStrokeOverDot && text.ends_with('9')) {
    text.pop_back();
    if (!text.ends_with(kQuestionMark) && !text.ends_with('?')) text += kQuestionMark;
  } else if (mark == LastMark::kMiddleDot && text.ends_with(kFullStop)) {
    text.resize(text.size() - kFullStop.size());
    text += kMiddleDot;
  }
  return text;
}

// The reading's curly double quotation marks turned the way the row's image
// draws them, when the reading has as many marks as the image shows;
// otherwise the reading is kept as it is, since which mark is which is then
// unknown. A straight mark read as one stays: fonts draw it tapered too, so
// its shape does not tell which way it faces.
std::string WithQuoteShapes(std::string text, const std::vector<QuoteMark>& quotes) {
  constexpr std::string_view kOpening = "\xE2\x80\x9C";    // “
  constexpr std::string_view kClosing = "\xE2\x80\x9D";    // ”
  std::vector<std::pair<std::size_t, std::size_t>> found;  // where, how long
  auto find = [&] {
    found.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::string_view rest = std::string_view(text).substr(i);
      if (rest.starts_with(kOpening) || rest.starts_with(kClosing)) {
        found.emplace_back(i, kOpening.size());
      } else if (text[i] == '"') {
        found.emplace_back(i, 1);
      }
    }
  };
  find();
  // A question's number runs into an opening mark right after it ("5.“" read
  // as "5."): the image shows one mark more than the reading, an opening one
  // first, and the reading has none right after the number.
  std::size_t number = 0;
  while (number < text.size() && number < 2 && text[number] >= '0' && text[number] <= '9') {
    ++number;
  }
  if (number > 0 && number < text.size() && text[number] == '.' &&
      found.size() + 1 == quotes.size() && quotes.front().shape == QuoteMark::kOpening &&
      (found.empty() || found.front().first != number + 1)) {
    text.insert(number + 1, kOpening);
    find();
  }
  if (found.empty() || found.size() != quotes.size()) return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const auto [at, length] = found[k];
    out.append(text, from, at - from);
    const bool curly = length != 1;
    switch (curly ? quotes[k].shape : QuoteMark::kStraight) {
      case QuoteMark::kOpening:
        out += kOpening;
        break;
      case QuoteMark::kClosing:
        out += kClosing;
        break;
      case QuoteMark::kStraight:
        out.append(text, at, length);
        break;
    }
    from = at + length;
  }
  out.append(text, from);
  return out;
}

// The reading's zeros that the row's image draws as wide rings made capital
// Os: the Chinese models read the O of H2O as a zero. Only when the reading
// has as many ring-shaped characters as the image has rings, so each ring is
// known to be its character's. A narrow ring read as O stays: some fonts
// draw O hardly wider than 0.
std::string WithRingShapes(std::string text, const std::vector<RingMark>& rings) {
  constexpr std::string_view kSquare = "\xE5\x8F\xA3";  // 口
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::string_view("0OoDQ").find(text[i]) != std::string_view::npos ||
        std::string_view(text).substr(i).starts_with(kSquare)) {
      found.push_back(i);
    }
  }
  if (found.empty() || found.size() != rings.size()) return text;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (text[found[k]] == '0' && rings[k].wide) text[found[k]] = 'O';
  }
  return text;
}

}  // namespace

RowMarks FindRowMarks(PIX* grey) {
  RowMarks marks;
  const PixPtr binary(pixThresholdToBinary(grey, 128));
  if (!binary) return marks;
  std::vector<PixelBox> parts;
  for (const PixelBox& part : ConnectedBoxes(binary.get())) {
    if (part.pixels >= 4) parts.push_back(part);
  }
  if (parts.empty()) return marks;
  int top = parts[0].y0, bottom = parts[0].y1;
  const PixelBox* last = &parts[0];
  for (const PixelBox& part : parts) {
    top = std::min(top, part.y0);
    bottom = std::max(bottom, part.y1);
    if (part.x1 > last->x1) last = &part;
  }
  const int band = bottom - top;
  auto column = [&parts](const PixelBox& of) {
    std::vector<const PixelBox*> mark;
    for (const PixelBox& part : parts) {
      if (part.x1 > of.x0 && part.x0 < of.x1) mark.push_back(&part);
    }
    return mark;
  };
  auto isMiddleDot = [band, top](const PixelBox& part) {
    const int centre = (part.y0 + part.y1) / 2;
    const bool small = part.Height() * 10 <= band * 3 && part.Width() * 10 <= band * 3;
    const bool middle = (centre - top) * 10 >= band * 3 && (centre - top) * 10 <= band * 7;
    return small && middle;
  };
  // The space between a part and its nearest neighbour on either side.
  auto clearance = [&parts](const PixelBox& of) {
    int left = std::numeric_limits<int>::max(), right = left;
    for (const PixelBox& part : parts) {
      if (part.x1 <= of.x0) left = std::min(left, of.x0 - part.x1);
      if (part.x0 >= of.x1) right = std::min(right, part.x0 - of.x1);
    }
    return std::min(left, right);
  };
  // The ink down to its faintest grey: a thin stroke that the threshold
  // above breaks up (the horizontal of 十 in a light serif font) holds
  // together here, with the blob at its end that was left alone.
  std::vector<PixelBox> faintParts;
  if (const PixPtr faint{pixThresholdToBinary(grey, 224)}) faintParts = ConnectedBoxes(faint.get());
  auto aloneInFaintInk = [&faintParts](const PixelBox& dot) {
    return std::any_of(faintParts.begin(), faintParts.end(), [&dot](const PixelBox& faint) {
      return faint.x0 <= dot.x0 && faint.x1 >= dot.x1 && faint.y0 <= dot.y0 && faint.y1 >= dot.y1 &&
             faint.Width() <= dot.Width() * 2 && faint.Height() <= dot.Height() * 2;
    });
  };
  for (const PixelBox& part : parts) {
    // Round, not a hyphen's dash; alone in its columns, not a colon's dot;
    // near the very middle of the text's height; clear of its neighbours by
    // a tenth of the text's height, not the dots inside a character (州, 计),
    // which stand close to its strokes, nor the end of a faint stroke.
    const bool round = part.Width() <= part.Height() * 2 && part.Height() <= part.Width() * 2;
    // Filled: a dot fills most of its box, while the slanted tick of an
    // enumeration comma (、), which some fonts set at half height, fills half.
    const bool filled = part.pixels * 10 >= part.Width() * part.Height() * 6;
    const int centre = (part.y0 + part.y1) / 2 - top;
    const bool middle = centre * 20 >= band * 7 && centre * 20 <= band * 13;
    if (round && filled && middle && isMiddleDot(part) && column(part).size() == 1 &&
        clearance(part) * 10 >= band && aloneInFaintInk(part)) {
      marks.middleDots.emplace_back(part.x0, part.x1);
    }
  }
  std::sort(marks.middleDots.begin(), marks.middleDots.end());
  marks.doubleQuotes = DoubleQuotes(binary.get(), parts, top, band);
  marks.rings = Rings(binary.get(), parts, band);
  const std::vector<const PixelBox*> mark = column(*last);
  if (mark.size() == 1) {
    marks.last = isMiddleDot(*last) ? LastMark::kMiddleDot : LastMark::kOther;
  } else if (mark.size() == 2) {
    const PixelBox* upper = mark[0]->y0 <= mark[1]->y0 ? mark[0] : mark[1];
    const PixelBox* lower = upper == mark[0] ? mark[1] : mark[0];
    const bool dotBelow = lower->y0 >= upper->y1 - 1 && lower->Height() * 10 <= band * 3 &&
                          upper->Height() * 10 >= band * 4 && (lower->y1 - top) * 10 >= band * 7;
    marks.last = dotBelow ? LastMark::kStrokeOverDot : LastMark::kOther;
  }
  return marks;
}

std::string MendedByMarks(std::string text, const RowMarks& marks) {
  return WithRingShapes(
      WithQuoteShapes(WithLastMark(std::move(text), marks.last), marks.doubleQuotes), marks.rings);
}

}  // namespace qa
