#include "capture/picture_crop.h"

#include <allheaders.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/crop_bitmap.h"
#include "capture/make_bitmap.h"

namespace qa {

namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

std::uint32_t ReadLe(const Bytes& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

// The fields of a BMP this routine reads; none for any other layout.
struct BmpLayout {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  int xPelsPerMeter = 0;
  int yPelsPerMeter = 0;
};

// Uncompressed, bottom-up, 24 or 32 bits per pixel, pixels right after the
// 40-byte info header: the layout screenshots have and CropBitmap reads.
std::optional<BmpLayout> ReadLayout(const Bytes& bmp) {
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
  BmpLayout layout;
  layout.width = static_cast<std::int32_t>(ReadLe(bmp, 18, 4));
  layout.height = static_cast<std::int32_t>(ReadLe(bmp, 22, 4));
  layout.bitCount = static_cast<int>(ReadLe(bmp, 28, 2));
  layout.xPelsPerMeter = static_cast<std::int32_t>(ReadLe(bmp, 38, 4));
  layout.yPelsPerMeter = static_cast<std::int32_t>(ReadLe(bmp, 42, 4));
  if (ReadLe(bmp, 10, 4) != 54 || ReadLe(bmp, 14, 4) != 40 || ReadLe(bmp, 30, 4) != 0 ||
      layout.width < 1 || layout.height < 1 || (layout.bitCount != 24 && layout.bitCount != 32)) {
    return std::nullopt;
  }
  return layout;
}

// Box pixels [from, to) of a side shown `shown` pixels long for `own` pixels
// of the picture, as picture pixels, rounded outwards.
std::pair<int, int> MapSpan(std::int64_t from, std::int64_t to, int shown, int own) {
  const std::int64_t first = from * own / shown;
  const std::int64_t last = (to * own + shown - 1) / shown;
  return {static_cast<int>(first), static_cast<int>(std::min<std::int64_t>(last, own))};
}

// The BMP made by CropBitmap (24 or 32 bits, pixels at 54) as a Leptonica image.
PixPtr ToPix(const Bytes& bmp, const BmpLayout& layout) {
  PixPtr pix(pixCreate(layout.width, layout.height, 32));
  if (!pix) return nullptr;
  pixSetSpp(pix.get(), 3);
  const int bytesPerPixel = layout.bitCount / 8;
  const std::size_t stride =
      (static_cast<std::size_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
  const int wpl = pixGetWpl(pix.get());
  l_uint32* data = pixGetData(pix.get());
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* in = bmp.data() + 54 + stride * (layout.height - 1 - y);
    l_uint32* out = data + static_cast<std::size_t>(y) * wpl;
    for (int x = 0; x < layout.width; ++x, in += bytesPerPixel) {
      composeRGBPixel(in[2], in[1], in[0], &out[x]);
    }
  }
  return pix;
}

Bytes FromPix(PIX* pix, const BmpLayout& source) {
  const int width = pixGetWidth(pix), height = pixGetHeight(pix);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * 4 * height);
  const int wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  std::uint8_t* out = rows.data();
  for (int y = 0; y < height; ++y) {
    const l_uint32* in = data + static_cast<std::size_t>(y) * wpl;
    for (int x = 0; x < width; ++x, out += 4) {
      l_int32 r = 0, g = 0, b = 0;
      extractRGBValues(in[x], &r, &g, &b);
      out[0] = static_cast<std::uint8_t>(b);
      out[1] = static_cast<std::uint8_t>(g);
      out[2] = static_cast<std::uint8_t>(r);
      out[3] = 0;
    }
  }
  return MakeBitmap32(width, height, rows.data(), static_cast<std::size_t>(width) * 4,
                      source.xPelsPerMeter, source.yPelsPerMeter);
}

// Scales the crop down so that its longer side is kMaxPictureCropSide.
Bytes ScaleToMaxSide(const Bytes& crop, const BmpLayout& picture) {
  std::optional<BmpLayout> layout = ReadLayout(crop);
  if (!layout) return {};
  const int longer = std::max(layout->width, layout->height);
  if (longer <= kMaxPictureCropSide) return crop;
  auto scaled = [&](int side) {
    return std::max(
        1, static_cast<int>((std::int64_t{side} * kMaxPictureCropSide + longer / 2) / longer));
  };
  PixPtr pix = ToPix(crop, *layout);
  if (!pix) return {};
  // pixScale averages over each target pixel's area when shrinking by more
  // than 0.7 and interpolates with sharpening above that.
  PixPtr small(pixScaleToSize(pix.get(), scaled(layout->width), scaled(layout->height)));
  if (!small) return {};
  return FromPix(small.get(), picture);
}

}  // namespace

std::optional<Bytes> CropAtPictureResolution(const Bytes& picture, PictureSize box, int left,
                                             int top, int width, int height) {
  const std::optional<BmpLayout> layout = ReadLayout(picture);
  if (!layout) return std::nullopt;
  const PictureSize own{layout->width, layout->height};
  if (!ShownScaledDown(own, box)) return std::nullopt;

  // The frame's part over the shown picture, in box pixels.
  const PictureSize shown = FitPicture(own, box);
  const std::int64_t boxLeft = std::max(left, 0), boxTop = std::max(top, 0);
  const std::int64_t boxRight = std::min<std::int64_t>(std::int64_t{left} + width, shown.width);
  const std::int64_t boxBottom = std::min<std::int64_t>(std::int64_t{top} + height, shown.height);
  if (boxLeft >= boxRight || boxTop >= boxBottom) return Bytes();

  const auto [x0, x1] = MapSpan(boxLeft, boxRight, shown.width, own.width);
  const auto [y0, y1] = MapSpan(boxTop, boxBottom, shown.height, own.height);
  const Bytes crop = CropBitmap(picture, x0, y0, x1 - x0, y1 - y0);
  if (crop.empty()) return Bytes();
  return ScaleToMaxSide(crop, *layout);
}

}  // namespace qa
