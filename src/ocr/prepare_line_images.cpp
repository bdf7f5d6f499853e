#include "ocr/prepare_line_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "ocr/pixel_boxes.h"

namespace qa {

namespace {

// A colour step between neighbours (either side, any channel) at least this
// large is an edge.
constexpr int kEdgeThreshold = 40;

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

int Median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The components that belong to characters: not the rings of option buttons
// (wide, thin lines around smaller components, empty inside), not panel
// edges or rules. Bold characters that touch make wide components too, up to
// a whole line long, but as tall as the text and with strokes all through
// their box.
std::vector<PixelBox> CharacterParts(const std::vector<PixelBox>& parts, int width, int height) {
  std::vector<PixelBox> kept;
  for (const PixelBox& part : parts) {
    const int area = part.Width() * part.Height();
    if (area < 3) continue;  // specks
    // Panel edges: anything taller than most of the picture, and narrow
    // uprights taller than a third of it (a character is about as wide as
    // high, and a frame around one large line may leave it that tall).
    if (part.Height() * 10 > height * 6) continue;
    if (part.Height() * 10 > height * 3 && part.Width() * 4 < part.Height()) continue;
    int enclosedHeight = 0;
    bool encloses = false;
    for (const PixelBox& other : parts) {
      if (!part.Contains(other)) continue;
      encloses = true;
      enclosedHeight = std::max(enclosedHeight, other.Height());
    }
    const bool emptyInside = part.innerPixels * 10 < part.pixels;
    // A rule is thin, or a line around nothing (the edge of a button cut
    // off by the frame).
    const bool rule = part.Height() * 8 < part.Width() && part.Width() > width / 5 &&
                      (part.Height() * 30 < height || emptyInside);
    const bool ring = encloses && part.Width() * 2 > part.Height() * 5 &&
                      part.Height() * 2 > enclosedHeight * 3 && part.pixels * 4 < area &&
                      emptyInside;
    if (!rule && !ring) kept.push_back(part);
  }
  return kept;
}

struct Row {
  int y0 = 0, y1 = 0;
  int x0 = 0, x1 = 0;
};

// Rows of characters, top to bottom.
std::vector<Row> FindRows(const std::vector<PixelBox>& characters, int height) {
  std::vector<int> heights;
  for (const PixelBox& c : characters) heights.push_back(c.Height());
  const int typicalPart = std::max(Median(heights), 1);

  std::vector<char> covered(static_cast<std::size_t>(height), 0);
  for (const PixelBox& c : characters) {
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
    for (const PixelBox& c : characters) {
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

}  // namespace

LineImage PrepareRowImage(const TextRow& row, const LinePreparation& preparation) {
  LineImage line;
  line.left = row.left;
  line.top = row.top;
  line.width = row.width;
  line.height = row.height;
  if (!row.colour) return line;
  PixPtr grey(preparation.normaliseColour ? DistanceFromBackground(row.colour.get())
                                          : PixPtr(pixConvertRGBToLuminance(row.colour.get())));
  if (!grey) return line;
  int textHeight = row.height;
  if (preparation.scale && textHeight > 0) {
    const float factor =
        static_cast<float>(preparation.textHeight) / static_cast<float>(textHeight);
    if (PIX* scaled = pixScale(grey.get(), factor, factor)) grey.reset(scaled);
    textHeight = preparation.textHeight;
  }
  const int pad = std::max(4, static_cast<int>(std::lround(textHeight * preparation.padding)));
  if (PIX* padded = pixAddBorder(grey.get(), pad, 255)) grey.reset(padded);
  line.marks = FindRowMarks(grey.get());
  line.image = Binarise(grey.get(), preparation.binarisation, textHeight);
  pixSetResolution(line.image.get(), 300, 300);
  return line;
}

TextRow SharedCopy(const TextRow& row) {
  TextRow copy;
  copy.colour.reset(row.colour ? pixClone(row.colour.get()) : nullptr);
  copy.picture.reset(row.picture ? pixClone(row.picture.get()) : nullptr);
  copy.left = row.left;
  copy.top = row.top;
  copy.width = row.width;
  copy.height = row.height;
  copy.roomTop = row.roomTop;
  copy.roomBottom = row.roomBottom;
  return copy;
}

PixPtr CutRow(const TextRow& row, const RowCut& cut) {
  if (!row.picture) return {};
  auto margin = [&row](double fraction) {
    return std::max(2, static_cast<int>(row.height * fraction));
  };
  const int x0 = std::max(0, row.left - margin(cut.left));
  const int y0 = std::max(row.roomTop, row.top - margin(cut.above));
  const int x1 = std::min(static_cast<int>(pixGetWidth(row.picture.get())),
                          row.left + row.width + margin(cut.right));
  const int y1 = std::min(row.roomBottom, row.top + row.height + margin(cut.below));
  if (x1 <= x0 || y1 <= y0) return {};
  BOX* box = boxCreate(x0, y0, x1 - x0, y1 - y0);
  PixPtr piece(pixClipRectangle(row.picture.get(), box, nullptr));
  boxDestroy(&box);
  return piece;
}

std::vector<TextRow> FindTextRows(PIX* picture) {
  std::vector<TextRow> found;
  if (!picture) return found;
  const PixPtr rgb(pixConvertTo32(picture));
  if (!rgb) return found;
  const int w = pixGetWidth(rgb.get()), h = pixGetHeight(rgb.get());
  const PixPtr edges = EdgeMask(rgb.get());
  const std::vector<PixelBox> characters = CharacterParts(ConnectedBoxes(edges.get()), w, h);
  const std::vector<Row> rows = FindRows(characters, h);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    TextRow text;
    text.left = row.x0;
    text.top = row.y0;
    text.width = row.x1 - row.x0;
    text.height = row.y1 - row.y0;
    text.picture.reset(pixClone(rgb.get()));
    // The room stops half-way to the neighbouring rows.
    text.roomTop = i > 0 ? (row.y0 + rows[i - 1].y1) / 2 : 0;
    text.roomBottom = i + 1 < rows.size() ? (row.y1 + rows[i + 1].y0 + 1) / 2 : h;
    text.colour = CutRow(text, {});
    if (text.colour) found.push_back(std::move(text));
  }
  return found;
}

std::vector<TextRow> FindTextRows(const Bytes& picture) {
  SilenceLeptonica();
  if (picture.empty()) return {};
  const PixPtr decoded(pixReadMem(picture.data(), picture.size()));
  return FindTextRows(decoded.get());
}

std::vector<LineImage> PrepareLineImages(const Bytes& picture, const LinePreparation& preparation) {
  std::vector<LineImage> lines;
  for (const TextRow& row : FindTextRows(picture)) {
    lines.push_back(PrepareRowImage(row, preparation));
  }
  return lines;
}

}  // namespace qa
