/*
 * Turns each 8-connected group of a one-bit mask into a box, counting its pixels and those in its
 * inset middle.
 */
#include "ocr/pixel_boxes.h"

namespace qa {

std::vector<PixelBox> ConnectedBoxes(PIX* mask) {
  std::vector<PixelBox> rects;
  PIXA* pieces = nullptr;
  const BoxaPtr boxes(pixConnComp(mask, &pieces, 8));
  struct PixaDeleter {
    void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
  };
  // Owns the pieces, so every return frees them.
  const std::unique_ptr<PIXA, PixaDeleter> owned(pieces);
  if (!boxes || !owned) return rects;
  const int n = boxaGetCount(boxes.get());
  rects.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0, count = 0, inner = 0;
    if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0) continue;
    const PixPtr piece(pixaGetPix(owned.get(), i, L_CLONE));
    if (piece) {
      pixCountPixels(piece.get(), &count, nullptr);
      // A 20-high box is inset 5 on each side; a box too small for that keeps no inner pixels.
      const int inset = h / 4;
      if (w > 2 * inset && h > 2 * inset) {
        BOX* middle = boxCreate(inset, inset, w - 2 * inset, h - 2 * inset);
        pixCountPixelsInRect(piece.get(), middle, &inner, nullptr);
        boxDestroy(&middle);
      }
    }
    // A group whose piece cannot be fetched still keeps its box, with zero counts.
    rects.push_back({x, y, x + w, y + h, count, inner});
  }
  return rects;
}

}  // namespace qa
