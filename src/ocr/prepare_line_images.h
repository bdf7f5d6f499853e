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
  // Dark text on white by the distance from the background colour, contrast
  // stretched; off: plain luminance (white text stays white).
  bool normaliseColour = true;
  // Scale so the text stands `textHeight` pixels high; off: as found.
  bool scale = true;
  int textHeight = 40;
  // Each row is read again at these text heights, in turn, until two
  // readings agree (TesseractRecogniser). The Chinese models misread different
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
  // What the image shows of the marks the Chinese models misread or drop.
  RowMarks marks;
};

// How a row is cut out of the picture around its characters: the margin on
// each side, as a fraction of the row's height. Above and below it stops
// half-way to the neighbouring rows; on every side at the picture's edge.
struct RowCut {
  double above = 0.25, below = 0.25, left = 0.25, right = 0.25;
};

// A text row as found in the picture: the row cut out in colour with the
// default margin around its characters, where the characters stand, and
// the picture with the room the row has in it, for other cuts (CutRow).
struct TextRow {
  PixPtr colour;  // 32 bits per pixel
  int left = 0, top = 0, width = 0, height = 0;
  PixPtr picture;                   // 32 bits per pixel, shared by the rows
  int roomTop = 0, roomBottom = 0;  // half-way to the rows above and below
};

// Another handle on the same row (the pictures are shared, not copied).
TextRow SharedCopy(const TextRow& row);

// The row cut out of its picture in colour with other margins; null for a
// row without a picture.
PixPtr CutRow(const TextRow& row, const RowCut& cut);

// The text rows of a picture of the question area, top to bottom; none for a
// picture that does not decode.
std::vector<TextRow> FindTextRows(const Bytes& picture);
// The same for a picture already decoded (any depth).
std::vector<TextRow> FindTextRows(PIX* picture);

// One row made dark on white, scaled and padded as `preparation` says, with
// the marks its image shows.
LineImage PrepareRowImage(const TextRow& row, const LinePreparation& preparation = {});

// FindTextRows, then PrepareRowImage of each row.
std::vector<LineImage> PrepareLineImages(const Bytes& picture,
                                         const LinePreparation& preparation = {});

}  // namespace qa
