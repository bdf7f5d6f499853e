// The question area cut from the receiver's picture itself, at its own
// resolution, instead of from the picture box that shows it scaled down: a
// phone picture shown at a third of its size leaves a few pixels per
// character, too few to read well.
#pragma once

#include <optional>

#include "capture/picture_fit.h"
#include "text/text.h"

namespace qa {

// The longest side a crop at the picture's resolution keeps; a longer crop is
// scaled down to it.
inline constexpr int kMaxPictureCropSide = 1600;

// `picture` is the BMP a picture box of `box` shows (see FitPicture), and
// left, top, width, height the question frame in the box's pixels.
//
// When the box shows the picture scaled down: the BMP of the rectangle the
// frame covers, mapped back to the picture's own pixels (rounded outwards)
// and clipped to the picture, scaled down with area averaging when its longer
// side exceeds kMaxPictureCropSide; empty Bytes when the frame covers none of
// the picture.
//
// std::nullopt when the box shows the picture at its own size or larger, and
// for a picture that is not an uncompressed bottom-up BMP of 24 or 32 bits
// per pixel: then the ordinary crop of the box's capture applies.
std::optional<Bytes> CropAtPictureResolution(const Bytes& picture, PictureSize box, int left,
                                             int top, int width, int height);

}  // namespace qa
