#include "capture/picture_crop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bmp_probe.h"

namespace qa {
namespace {

using test::BmpProbe;
using test::Rgb;

constexpr PictureSize kBox{248, 392};

// Each pixel names its own position, so a crop from the wrong place shows.
Rgb Coded(int x, int y) {
  return {x & 0xFF, y & 0xFF, (x >> 8) | ((y >> 8) << 4)};
}

Bytes CodedBmp32(int width, int height) {
  return test::MakeTestBmp32(width, height, Coded);
}

// The same picture at 24 bits per pixel (rows padded to 4 bytes).
Bytes CodedBmp24(int width, int height) {
  const Bytes bmp32 = CodedBmp32(width, height);
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Bytes bmp(bmp32.begin(), bmp32.begin() + 54);
  bmp.resize(54 + stride * height, 0);
  bmp[28] = 24;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        bmp[54 + stride * row + 3 * x + c] = bmp32[54 + 4 * (width * row + x) + c];
      }
    }
  }
  return bmp;
}

TEST(FitPictureTest, KeepsProportionsAndFillsTheLimitingSide) {
  const struct {
    PictureSize picture, fitted;
    bool scaledDown;
  } cases[] = {
      {{248, 392}, {248, 392}, false},   // its own size
      {{496, 784}, {248, 392}, true},    // exactly half
      {{1080, 2340}, {180, 392}, true},  // a tall phone: height limits, width rounds down
      {{1600, 900}, {248, 139}, true},   // landscape: width limits
      {{249, 392}, {248, 390}, true},    // one pixel too wide
      {{100, 150}, {248, 372}, false},   // smaller: drawn larger
      {{248, 100}, {248, 100}, false},  {{0, 0}, {248, 392}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
    EXPECT_EQ(FitPicture(c.picture, kBox), c.fitted);
    EXPECT_EQ(ShownScaledDown(c.picture, kBox), c.scaledDown);
  }
}

TEST(CropAtPictureResolutionTest, LeavesPicturesShownAtTheirOwnSizeOrLargerToTheBoxCrop) {
  Bytes compressed = CodedBmp32(496, 784);
  compressed[30] = 3;
  Bytes topDown = CodedBmp32(496, 784);
  topDown[25] = 0xFF;  // a negative height: rows stored top row first
  Bytes sixteenBits = CodedBmp32(496, 784);
  sixteenBits[28] = 16;
  Bytes colourTable = CodedBmp32(496, 784);
  colourTable[10] = 0x36 + 4;  // pixels not right after the headers
  const struct {
    const char* name;
    Bytes picture;
  } cases[] = {
      {"own size", CodedBmp32(248, 392)},
      {"smaller", CodedBmp32(100, 150)},
      {"empty", {}},
      {"not a BMP", Bytes{'P', 'N', 'G'}},
      {"compressed", compressed},
      {"top-down", topDown},
      {"16 bits", sixteenBits},
      {"other pixel offset", colourTable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CropAtPictureResolution(c.picture, kBox, 8, 98, 224, 166).has_value());
  }
}

TEST(CropAtPictureResolutionTest, CutsTheFramedRectangleFromThePictureItself) {
  const struct {
    const char* name;
    Bytes picture;
    int left, top, width, height;
    int x0, y0, x1, y1;  // expected crop in picture pixels, [x0, x1) x [y0, y1)
  } cases[] = {
      // Shown at half its size: every box pixel is 2 x 2 picture pixels.
      {"half, 32 bits", CodedBmp32(496, 784), 8, 98, 224, 166, 16, 196, 464, 528},
      {"half, 24 bits", CodedBmp24(496, 784), 8, 98, 224, 166, 16, 196, 464, 528},
      // A phone picture shown 180 wide: the frame's right part lies beside
      // the picture and is clipped; the bottom edge rounds outwards.
      {"phone", CodedBmp32(1080, 2340), 8, 98, 224, 166, 48, 585, 1080, 1576},
      {"frame at the top-left", CodedBmp32(1080, 2340), 0, 0, 30, 30, 0, 0, 180, 180},
      // Odd ratios: the rectangle covers every picture pixel the frame touches.
      {"one pixel too wide", CodedBmp32(249, 392), 10, 10, 20, 20, 10, 10, 31, 31},
      {"frame reaching above and left", CodedBmp32(496, 784), -5, -7, 15, 17, 0, 0, 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Bytes> crop =
        CropAtPictureResolution(c.picture, kBox, c.left, c.top, c.width, c.height);
    ASSERT_TRUE(crop.has_value());
    const BmpProbe shot(*crop);
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(shot.Width(), c.x1 - c.x0);
    EXPECT_EQ(shot.Height(), c.y1 - c.y0);
    EXPECT_EQ(shot.BitCount(), BmpProbe(c.picture).BitCount());
    EXPECT_EQ(shot.At(0, 0), Coded(c.x0, c.y0));
    EXPECT_EQ(shot.At(shot.Width() - 1, shot.Height() - 1), Coded(c.x1 - 1, c.y1 - 1));
    EXPECT_EQ(shot.At(shot.Width() / 2, 1), Coded(c.x0 + shot.Width() / 2, c.y0 + 1));
  }
}

TEST(CropAtPictureResolutionTest, AFrameBesideThePictureCutsNothing) {
  const Bytes phone = CodedBmp32(1080, 2340);  // shown 180 x 392
  for (const auto& [left, top, width, height] : {std::tuple{180, 98, 60, 100},
                                                 {200, 0, 10, 10},
                                                 {8, 392, 10, 10},
                                                 {-20, 10, 20, 10},
                                                 {8, 98, 0, 166},
                                                 {8, 98, 224, -1}}) {
    SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
    const std::optional<Bytes> crop =
        CropAtPictureResolution(phone, kBox, left, top, width, height);
    ASSERT_TRUE(crop.has_value());
    EXPECT_TRUE(crop->empty());
  }
}

// Halves in two colours with a sharp edge: what area averaging keeps.
Rgb Halves(int x, int) {
  return x < 600 ? Rgb{200, 30, 30} : Rgb{20, 40, 220};
}

TEST(CropAtPictureResolutionTest, ScalesACropWithALongSideOver1600DownTo1600) {
  const struct {
    const char* name;
    int width, height;
    int left, top, frameWidth, frameHeight;
    int expectedWidth, expectedHeight;
  } cases[] = {
      // The whole picture: 1200 x 2600 becomes 738 x 1600.
      {"tall", 1200, 2600, 0, 0, 248, 392, 738, 1600},
      // 1600 exactly stays as it is.
      {"at the limit", 1200, 1600, 0, 0, 248, 392, 1200, 1600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes picture = test::MakeTestBmp32(c.width, c.height, Halves);
    const std::optional<Bytes> crop =
        CropAtPictureResolution(picture, kBox, c.left, c.top, c.frameWidth, c.frameHeight);
    ASSERT_TRUE(crop.has_value());
    const BmpProbe shot(*crop);
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(shot.Width(), c.expectedWidth);
    EXPECT_EQ(shot.Height(), c.expectedHeight);
    const int edge = 600 * c.expectedWidth / c.width;
    EXPECT_EQ(shot.At(edge / 2, c.expectedHeight / 2), (Rgb{200, 30, 30}));
    EXPECT_EQ(shot.At((edge + c.expectedWidth) / 2, 10), (Rgb{20, 40, 220}));
  }
}

}  // namespace
}  // namespace qa
