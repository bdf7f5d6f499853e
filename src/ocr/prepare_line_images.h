// Turns a picture of a quiz card's question area into one image per text line
// that a line recogniser reads well: dark text on white, whatever the theme
// and the colour of the option buttons, scaled to a set text height and
// padded.
//
// The lines are found from the picture's colour edges: every character is a
// small group of edges, while the outline of an option button (or the rim of
// a filled one) is one wide ring around its text. Rings, panel edges and
// rules are set aside, the characters left are grouped into rows, and each
// row is cut out with a margin. Within a cut the most common colour is the
// background; every pixel becomes dark by how far its colour is from it, so
// white text on an orange button and black text on white come out alike.
#pragma once

#include <utility>
#include <vector>

#include "ocr/pix_handles.h"
#include "ocr/row_marks.h"
#include "text/text.h"

namespace qa {

enum class Binarisation {
  kNone,     // keep the antialiased grey levels
  kOtsu,     // one threshold for the line, Otsu's
  kSauvola,  // a local threshold, Sauvola's
};

// Each step can be switched off, to measure what it buys.
struct LinePreparation {
  // Cut each text row out on its own; off: the whole picture as one image.
  bool perLine = true;
  // Dark text on white by the distance from the background colour, contrast
  // stretched; off: plain luminance (white text stays white).
  bool normaliseColour = true;
  // Scale so the text stands `textHeight` pixels high; off: as found.
  bool scale = true;
  int textHeight = 40;
  // Each row is read again at these text heights, in turn, until two
  // readings agree (ReadTextLines). The Chinese models misread different
  // characters at different sizes.
  std::vector<int> retryHeights = {30, 35, 25};
  // White margin around each image, as a fraction of the text height.
  double padding = 0.4;
  Binarisation binarisation = Binarisation::kNone;
};

struct LineImage {
  PixPtr image;  // 8 bits per pixel
  // Where the row stands in the picture.
  int left = 0, top = 0, width = 0, height = 0;
  LastMark lastMark = LastMark::kOther;
  // The columns of the image (first, one past the last) that a middle dot
  // (·) takes: a small round mark at half the text's height, alone in its
  // columns, with clear space on both sides.
  std::vector<std::pair<int, int>> middleDots;
  // The double quotation marks, left to right. The Chinese models often read
  // a closing mark (”) as an opening one (“), while the two are drawn apart
  // plainly.
  std::vector<QuoteMark> doubleQuotes;
  // The ring-shaped glyphs, left to right. The Chinese models read the O of
  // H2O as a zero.
  std::vector<RingMark> rings;
};

// The rows top to bottom; none for a picture that does not decode.
std::vector<LineImage> PrepareLineImages(const Bytes& picture,
                                         const LinePreparation& preparation = {});

// The same for a picture already decoded (any depth).
std::vector<LineImage> PrepareLineImages(PIX* picture, const LinePreparation& preparation = {});

}  // namespace qa
