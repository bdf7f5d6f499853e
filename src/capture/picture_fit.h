// How a picture box lays out its picture: scaled (down or up) to fit the box
// with its proportions kept, anchored at the top-left corner. The box draws
// with these numbers and the crop at the picture's own resolution maps the
// question frame back with them, so the two always agree.
//
// On a screen scaled by the desktop (200 %: two device pixels for each
// logical pixel) the box keeps its size in logical pixels and fits the
// picture into its device pixels, so a picture of that many pixels is drawn
// one to one, sharp; the frame's logical rectangle is taken to the same
// device pixels before the crop.
#pragma once

#include <cmath>
#include <cstdint>

namespace qa {

struct PictureSize {
  int width = 0;
  int height = 0;

  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size a picture is drawn at inside a box: the largest size with the
// picture's proportions that fits the box (rounded down, the side that limits
// it filling the box exactly). A picture without area is drawn at the box's size.
constexpr PictureSize FitPicture(PictureSize picture, PictureSize box) {
  if (picture.width <= 0 || picture.height <= 0) return box;
  const std::int64_t widthAtBoxHeight = std::int64_t{box.height} * picture.width / picture.height;
  if (widthAtBoxHeight <= box.width) {
    return {static_cast<int>(widthAtBoxHeight), box.height};
  }
  return {box.width, static_cast<int>(std::int64_t{box.width} * picture.height / picture.width)};
}

// `logical` pixels as device pixels at `ratio` device pixels per logical
// pixel, rounded to the nearest (as the toolkit sizes a widget's pixels).
inline int DevicePixels(int logical, double ratio) {
  return static_cast<int>(std::lround(logical * ratio));
}

inline PictureSize DeviceSize(PictureSize logical, double ratio) {
  return {DevicePixels(logical.width, ratio), DevicePixels(logical.height, ratio)};
}

// Whether the box shows the picture smaller than its own size.
constexpr bool ShownScaledDown(PictureSize picture, PictureSize box) {
  const PictureSize fitted = FitPicture(picture, box);
  return fitted.width < picture.width || fitted.height < picture.height;
}

}  // namespace qa
