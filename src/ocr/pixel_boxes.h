// The groups of connected dark pixels of a one-bit image, as boxes: what the
// line finding and the reading of a row's marks work on.
#pragma once

#include <vector>

#include "ocr/pix_handles.h"

namespace qa {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  int pixels = 0;                      // the dark pixels of the group inside
  // Of those, the ones a quarter of the box's height or more from its edges:
  // none for the outline of a button, many for a line of touching letters.
  int innerPixels = 0;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  bool Contains(const PixelBox& r) const {
    return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1 &&
           !(r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1);
  }
};

// The boxes of the 8-connected groups of set pixels of `mask` (1 bit deep).
std::vector<PixelBox> ConnectedBoxes(PIX* mask);

}  // namespace qa
