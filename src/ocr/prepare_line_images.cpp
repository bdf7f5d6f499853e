#include "ocr/prepare_line_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace qa {

namespace {

// A colour step between neighbours (either side, any channel) at least this
// large is an edge.
constexpr int kEdgeThreshold = 40;

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  int pixels = 0;                      // of the component inside
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  bool Contains(const Rect& r) const {
    return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1 &&
           !(r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1);
  }
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb PixelOf(l_uint32 word) {
  return {static_cast<int>((word >> L_RED_SHIFT) & 0xFF),
          static_cast<int>((word >> L_GREEN_SHIFT) & 0xFF),
          static_cast<int>((word >> L_BLUE_SHIFT) & 0xFF)};
}

int ColourDistance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

void SilenceLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// 1 where the colour changes sharply between a pixel's neighbours.
PixPtr EdgeMask(PIX* rgb) {
  const int w = pixGetWidth(rgb), h = pixGetHeight(rgb);
  PixPtr mask(pixCreate(w, h, 1));
  const l_uint32* data = pixGetData(rgb);
  const int wpl = pixGetWpl(rgb);
  l_uint32* maskData = pixGetData(mask.get());
  const int maskWpl = pixGetWpl(mask.get());
  for (int y = 0; y < h; ++y) {
    const l_uint32* row = data + y * wpl;
    const l_uint32* up = data + std::max(y - 1, 0) * wpl;
    const l_uint32* down = data + std::min(y + 1, h - 1) * wpl;
    l_uint32* maskRow = maskData + y * maskWpl;
    for (int x = 0; x < w; ++x) {
      const int step = std::max(
          ColourDistance(PixelOf(row[std::max(x - 1, 0)]), PixelOf(row[std::min(x + 1, w - 1)])),
          ColourDistance(PixelOf(up[x]), PixelOf(down[x])));
      if (step >= kEdgeThreshold) SET_DATA_BIT(maskRow, x);
    }
  }
  return mask;
}

std::vector<Rect> Components(PIX* mask) {
  std::vector<Rect> rects;
  PIXA* pieces = nullptr;
  const BoxaPtr boxes(pixConnComp(mask, &pieces, 8));
  struct PixaDeleter {
    void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
  };
  const std::unique_ptr<PIXA, PixaDeleter> owned(pieces);
  if (!boxes || !owned) return rects;
  const int n = boxaGetCount(boxes.get());
  rects.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0, count = 0;
    if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0) continue;
    const PixPtr piece(pixaGetPix(owned.get(), i, L_CLONE));
    if (piece) pixCountPixels(piece.get(), &count, nullptr);
    rects.push_back({x, y, x + w, y + h, count});
  }
  return rects;
}

int Median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The components that belong to characters: not the rings of option buttons
// (wide, thin lines around smaller components), not panel edges or rules.
// Bold characters that touch make wide components too, but dense ones.
std::vector<Rect> CharacterParts(const std::vector<Rect>& parts, int width, int height) {
  std::vector<Rect> kept;
  for (const Rect& part : parts) {
    const int area = part.Width() * part.Height();
    if (area < 3) continue;  // specks
    // Panel edges: anything taller than most of the picture, and narrow
    // uprights taller than a third of it (a character is about as wide as
    // high, and a frame around one large line may leave it that tall).
    if (part.Height() * 10 > height * 6) continue;
    if (part.Height() * 10 > height * 3 && part.Width() * 4 < part.Height()) continue;
    if (part.Height() * 8 < part.Width() && part.Width() > width / 5) continue;  // rules
    int enclosedHeight = 0;
    bool encloses = false;
    for (const Rect& other : parts) {
      if (!part.Contains(other)) continue;
      encloses = true;
      enclosedHeight = std::max(enclosedHeight, other.Height());
    }
    const bool ring = encloses && part.Width() * 2 > part.Height() * 5 &&
                      part.Height() * 2 > enclosedHeight * 3 && part.pixels * 4 < area;
    if (!ring) kept.push_back(part);
  }
  return kept;
}

struct Row {
  int y0 = 0, y1 = 0;
  int x0 = 0, x1 = 0;
};

// Rows of characters, top to bottom.
std::vector<Row> FindRows(const std::vector<Rect>& characters, int height) {
  std::vector<int> heights;
  for (const Rect& c : characters) heights.push_back(c.Height());
  const int typicalPart = std::max(Median(heights), 1);

  std::vector<char> covered(static_cast<std::size_t>(height), 0);
  for (const Rect& c : characters) {
    if (c.Height() > typicalPart * 3) continue;  // tall stray marks would join rows
    for (int y = c.y0; y < c.y1; ++y) covered[static_cast<std::size_t>(y)] = 1;
  }
  std::vector<Row> runs;
  for (int y = 0; y < height;) {
    if (!covered[static_cast<std::size_t>(y)]) {
      ++y;
      continue;
    }
    Row run{y, y};
    while (y < height && covered[static_cast<std::size_t>(y)]) ++y;
    run.y1 = y;
    runs.push_back(run);
  }
  if (runs.empty()) return runs;

  // The height of a full row: characters made of parts stacked apart (二, 三)
  // leave runs that are pieces of one row.
  int tallest = 0;
  for (const Row& r : runs) tallest = std::max(tallest, r.y1 - r.y0);
  std::vector<int> fullHeights;
  for (const Row& r : runs) {
    if ((r.y1 - r.y0) * 5 >= tallest * 3) fullHeights.push_back(r.y1 - r.y0);
  }
  const int rowHeight = std::max(Median(fullHeights), 1);
  std::vector<Row> rows;
  for (const Row& run : runs) {
    if (!rows.empty() && (run.y1 - rows.back().y0) * 4 <= rowHeight * 5) {
      rows.back().y1 = run.y1;
    } else {
      rows.push_back(run);
    }
  }

  std::vector<Row> kept;
  for (Row row : rows) {
    const int h = row.y1 - row.y0;
    if (h * 7 < rowHeight) continue;  // specks
    // A row cut by the picture's edge belongs to text outside the question area.
    if ((row.y0 == 0 || row.y1 == height) && h * 10 < rowHeight * 7) continue;
    row.x0 = std::numeric_limits<int>::max();
    row.x1 = 0;
    for (const Rect& c : characters) {
      const int centre = (c.y0 + c.y1) / 2;
      if (centre >= row.y0 && centre < row.y1) {
        row.x0 = std::min(row.x0, c.x0);
        row.x1 = std::max(row.x1, c.x1);
      }
    }
    if (row.x1 > row.x0) kept.push_back(row);
  }
  return kept;
}

// The most common colour of the picture (colours counted at 5 bits per
// channel, then averaged within the winning bin).
Rgb BackgroundColour(PIX* rgb) {
  std::vector<int> counts(1 << 15, 0);
  const int w = pixGetWidth(rgb), h = pixGetHeight(rgb), wpl = pixGetWpl(rgb);
  const l_uint32* data = pixGetData(rgb);
  auto binOf = [](const Rgb& c) { return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      ++counts[static_cast<std::size_t>(binOf(PixelOf(data[y * wpl + x])))];
  }
  const int best =
      static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  long long r = 0, g = 0, b = 0, n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = PixelOf(data[y * wpl + x]);
      if (binOf(c) != best) continue;
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
    }
  }
  if (n == 0) return {255, 255, 255};
  return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// Dark by the distance from the background colour: text of any colour on
// any background becomes dark on white, the darkest where the ink is full.
PixPtr DistanceFromBackground(PIX* rgb) {
  const Rgb background = BackgroundColour(rgb);
  const int w = pixGetWidth(rgb), h = pixGetHeight(rgb), wpl = pixGetWpl(rgb);
  const l_uint32* data = pixGetData(rgb);
  std::vector<std::uint8_t> distance(static_cast<std::size_t>(w) * h);
  std::array<int, 256> histogram{};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int d = ColourDistance(PixelOf(data[y * wpl + x]), background);
      distance[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(d);
      ++histogram[static_cast<std::size_t>(d)];
    }
  }
  // Full ink: the distance only the top 3 % of the pixels reach.
  const int total = w * h;
  int full = 255, above = 0;
  for (; full > 0; --full) {
    above += histogram[static_cast<std::size_t>(full)];
    if (above * 100 >= total * 3) break;
  }
  full = std::max(full, kEdgeThreshold);
  PixPtr grey(pixCreate(w, h, 8));
  l_uint32* out = pixGetData(grey.get());
  const int outWpl = pixGetWpl(grey.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int d = distance[static_cast<std::size_t>(y) * w + x];
      SET_DATA_BYTE(out + y * outWpl, x, 255 - std::min(255, d * 255 / full));
    }
  }
  return grey;
}

PixPtr Binarise(PIX* grey, Binarisation binarisation, int textHeight) {
  PIX* binary = nullptr;
  switch (binarisation) {
    case Binarisation::kNone:
      return PixPtr(pixClone(grey));
    case Binarisation::kOtsu:
      pixOtsuAdaptiveThreshold(grey, pixGetWidth(grey), pixGetHeight(grey), 0, 0, 0.1f, nullptr,
                               &binary);
      break;
    case Binarisation::kSauvola:
      pixSauvolaBinarize(grey, std::max(textHeight / 2, 8), 0.34f, 1, nullptr, nullptr, nullptr,
                         &binary);
      break;
  }
  return binary ? PixPtr(binary) : PixPtr(pixClone(grey));
}

struct Marks {
  LastMark last = LastMark::kOther;
  std::vector<std::pair<int, int>> middleDots;
  std::vector<QuoteMark> doubleQuotes;
  std::vector<RingMark> rings;
};

// Whether no other of `parts` shares a column with `part`: true of Latin
// letters and marks, not of most Chinese characters' strokes.
bool AloneInItsColumns(const Rect& part, const std::vector<Rect>& parts) {
  return std::none_of(parts.begin(), parts.end(), [&part](const Rect& other) {
    return &other != &part && other.x1 > part.x0 && other.x0 < part.x1;
  });
}

// The holes of a part: the light pixels inside its box that the box's edge
// does not reach. How many there are, and the box around them all.
struct Holes {
  int count = 0;
  Rect box;
};

Holes HolesOf(PIX* binary, const Rect& part) {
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
    Rect filled{x, y, x + 1, y + 1, 0};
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
      const Rect hole = fill(x, y);
      if (hole.pixels < 2) continue;  // a speck left by the threshold
      holes.box = holes.count == 0
                      ? hole
                      : Rect{std::min(holes.box.x0, hole.x0), std::min(holes.box.y0, hole.y0),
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
std::vector<RingMark> Rings(PIX* binary, const std::vector<Rect>& parts, int band) {
  std::vector<RingMark> rings;
  for (const Rect& part : parts) {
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
std::vector<QuoteMark> DoubleQuotes(PIX* binary, const std::vector<Rect>& parts, int top,
                                    int band) {
  std::vector<const Rect*> strokes;
  for (const Rect& part : parts) {
    const bool small = part.Height() * 2 <= band && part.Width() * 10 <= band * 4;
    const bool high = (part.y1 - top) * 10 <= band * 6;
    if (small && high && AloneInItsColumns(part, parts) && part.Height() >= 3) {
      strokes.push_back(&part);
    }
  }
  std::sort(strokes.begin(), strokes.end(),
            [](const Rect* a, const Rect* b) { return a->x0 < b->x0; });
  std::vector<QuoteMark> quotes;
  for (std::size_t i = 0; i + 1 < strokes.size(); ++i) {
    const Rect& left = *strokes[i];
    const Rect& right = *strokes[i + 1];
    const int gap = right.x0 - left.x1;
    const bool alike =
        left.Height() * 3 >= right.Height() * 2 && right.Height() * 3 >= left.Height() * 2;
    const bool between = std::any_of(parts.begin(), parts.end(), [&](const Rect& other) {
      return other.x0 >= left.x1 && other.x1 <= right.x0;
    });
    if (gap < 0 || gap * 10 > band * 4 || !alike || between) continue;
    int head = 0, foot = 0;
    for (const Rect* stroke : {&left, &right}) {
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

// The shape of the row's last mark and where its middle dots stand, from the
// dark pixels of its image.
Marks MarksOf(PIX* grey) {
  Marks marks;
  const PixPtr binary(pixThresholdToBinary(grey, 128));
  if (!binary) return marks;
  std::vector<Rect> parts;
  for (const Rect& part : Components(binary.get())) {
    if (part.pixels >= 4) parts.push_back(part);
  }
  if (parts.empty()) return marks;
  int top = parts[0].y0, bottom = parts[0].y1;
  const Rect* last = &parts[0];
  for (const Rect& part : parts) {
    top = std::min(top, part.y0);
    bottom = std::max(bottom, part.y1);
    if (part.x1 > last->x1) last = &part;
  }
  const int band = bottom - top;
  auto column = [&parts](const Rect& of) {
    std::vector<const Rect*> mark;
    for (const Rect& part : parts) {
      if (part.x1 > of.x0 && part.x0 < of.x1) mark.push_back(&part);
    }
    return mark;
  };
  auto isMiddleDot = [band, top](const Rect& part) {
    const int centre = (part.y0 + part.y1) / 2;
    const bool small = part.Height() * 10 <= band * 3 && part.Width() * 10 <= band * 3;
    const bool middle = (centre - top) * 10 >= band * 3 && (centre - top) * 10 <= band * 7;
    return small && middle;
  };
  // The space between a part and its nearest neighbour on either side.
  auto clearance = [&parts](const Rect& of) {
    int left = std::numeric_limits<int>::max(), right = left;
    for (const Rect& part : parts) {
      if (part.x1 <= of.x0) left = std::min(left, of.x0 - part.x1);
      if (part.x0 >= of.x1) right = std::min(right, part.x0 - of.x1);
    }
    return std::min(left, right);
  };
  for (const Rect& part : parts) {
    // Round, not a hyphen's dash; alone in its columns, not a colon's dot;
    // near the very middle of the text's height; clear of its neighbours by
    // a tenth of the text's height, not the dots inside a character (州, 计),
    // which stand close to its strokes.
    const bool round = part.Width() <= part.Height() * 2 && part.Height() <= part.Width() * 2;
    // Filled: a dot fills most of its box, while the slanted tick of an
    // enumeration comma (、), which some fonts set at half height, fills half.
    const bool filled = part.pixels * 10 >= part.Width() * part.Height() * 6;
    const int centre = (part.y0 + part.y1) / 2 - top;
    const bool middle = centre * 20 >= band * 7 && centre * 20 <= band * 13;
    if (round && filled && middle && isMiddleDot(part) && column(part).size() == 1 &&
        clearance(part) * 10 >= band) {
      marks.middleDots.emplace_back(part.x0, part.x1);
    }
  }
  std::sort(marks.middleDots.begin(), marks.middleDots.end());
  marks.doubleQuotes = DoubleQuotes(binary.get(), parts, top, band);
  marks.rings = Rings(binary.get(), parts, band);
  const std::vector<const Rect*> mark = column(*last);
  if (mark.size() == 1) {
    marks.last = isMiddleDot(*last) ? LastMark::kMiddleDot : LastMark::kOther;
  } else if (mark.size() == 2) {
    const Rect* upper = mark[0]->y0 <= mark[1]->y0 ? mark[0] : mark[1];
    const Rect* lower = upper == mark[0] ? mark[1] : mark[0];
    const bool dotBelow = lower->y0 >= upper->y1 - 1 && lower->Height() * 10 <= band * 3 &&
                          upper->Height() * 10 >= band * 4 && (lower->y1 - top) * 10 >= band * 7;
    marks.last = dotBelow ? LastMark::kStrokeOverDot : LastMark::kOther;
  }
  return marks;
}

LineImage Finish(PixPtr grey, const Row& row, int textHeight, const LinePreparation& preparation) {
  if (preparation.scale && textHeight > 0) {
    const float factor =
        static_cast<float>(preparation.textHeight) / static_cast<float>(textHeight);
    if (PIX* scaled = pixScale(grey.get(), factor, factor)) grey.reset(scaled);
    textHeight = preparation.textHeight;
  }
  const int pad = std::max(4, static_cast<int>(std::lround(textHeight * preparation.padding)));
  if (PIX* padded = pixAddBorder(grey.get(), pad, 255)) grey.reset(padded);
  LineImage line;
  Marks marks = MarksOf(grey.get());
  line.lastMark = marks.last;
  line.middleDots = std::move(marks.middleDots);
  line.doubleQuotes = std::move(marks.doubleQuotes);
  line.rings = std::move(marks.rings);
  line.image = Binarise(grey.get(), preparation.binarisation, textHeight);
  pixSetResolution(line.image.get(), 300, 300);
  line.left = row.x0;
  line.top = row.y0;
  line.width = row.x1 - row.x0;
  line.height = row.y1 - row.y0;
  return line;
}

}  // namespace

std::vector<LineImage> PrepareLineImages(PIX* picture, const LinePreparation& preparation) {
  std::vector<LineImage> lines;
  if (!picture) return lines;
  const PixPtr rgb(pixConvertTo32(picture));
  if (!rgb) return lines;
  const int w = pixGetWidth(rgb.get()), h = pixGetHeight(rgb.get());
  const PixPtr edges = EdgeMask(rgb.get());
  const std::vector<Rect> characters = CharacterParts(Components(edges.get()), w, h);
  const std::vector<Row> rows = FindRows(characters, h);
  if (rows.empty()) return lines;

  if (!preparation.perLine) {
    std::vector<int> heights;
    for (const Row& r : rows) heights.push_back(r.y1 - r.y0);
    PixPtr grey(pixConvertRGBToLuminance(rgb.get()));
    lines.push_back(Finish(std::move(grey), Row{0, h, 0, w}, Median(heights), preparation));
    return lines;
  }

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const int rowHeight = row.y1 - row.y0;
    const int margin = std::max(2, rowHeight / 4);
    // The margin stops half-way to the neighbouring rows.
    const int above = i > 0 ? (row.y0 + rows[i - 1].y1) / 2 : 0;
    const int below = i + 1 < rows.size() ? (row.y1 + rows[i + 1].y0 + 1) / 2 : h;
    const int x0 = std::max(0, row.x0 - margin), x1 = std::min(w, row.x1 + margin);
    const int y0 = std::max(above, row.y0 - margin), y1 = std::min(below, row.y1 + margin);
    BOX* box = boxCreate(x0, y0, x1 - x0, y1 - y0);
    const PixPtr cut(pixClipRectangle(rgb.get(), box, nullptr));
    boxDestroy(&box);
    if (!cut) continue;
    PixPtr grey(preparation.normaliseColour ? DistanceFromBackground(cut.get())
                                            : PixPtr(pixConvertRGBToLuminance(cut.get())));
    if (!grey) continue;
    lines.push_back(Finish(std::move(grey), row, rowHeight, preparation));
  }
  return lines;
}

std::vector<LineImage> PrepareLineImages(const Bytes& picture, const LinePreparation& preparation) {
  SilenceLeptonica();
  if (picture.empty()) return {};
  const PixPtr decoded(pixReadMem(picture.data(), picture.size()));
  return PrepareLineImages(decoded.get(), preparation);
}

}  // namespace qa
