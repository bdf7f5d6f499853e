/*
 * Tests ReencodeImage, which decodes image bytes (BMP of 32, 24 or 16 bits, PNG, JPEG, GIF, TIFF
 * or PNM), encodes them as one of five target formats, optionally writes the result to a file and
 * optionally flattens transparency onto white. Sources are built either by hand (BMP pixels
 * written into a blank header, a PNG assembled chunk by chunk) or with Leptonica's encoder.
 * Results are checked by decoding them again with Leptonica, or, for BMP, by reading the bytes
 * through BmpProbe. Failure cases require that the caller's result vector is left unchanged and
 * that no file appears in a fresh TempDir.
 */
#include "capture/reencode_image.h"

#include <allheaders.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bmp_probe.h"

namespace qa {
namespace {

using test::BlankTestBmp;
using test::BmpProbe;
using test::MakeTestBmp32;
using test::Rgb;

// pixDestroy takes a pointer to the pointer and nulls it; only the local copy is nulled here,
// which is harmless because the unique_ptr is discarding its own pointer anyway.
struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Four blocks of 8 x 8 in strong colours, so a red/blue swap shows.
Rgb Quadrant(int x, int y) {
  if (y < 8) return x < 8 ? Rgb{220, 30, 20} : Rgb{20, 200, 40};
  return x < 8 ? Rgb{30, 40, 230} : Rgb{240, 220, 30};
}
// Built once on first use; the static's initialisation is thread-safe, which matters because the
// threaded test calls this from four threads.
const Bytes& ColourBmp32() {
  static const Bytes bmp = MakeTestBmp32(16, 16, Quadrant);
  return bmp;
}

// The same picture as a BMP of 24 bits per pixel, or of 16 (five bits each of
// red, green and blue, the top bit unused); `topDown` writes the top row first
// with a negative height.
Bytes ColourBmp(int bits, bool topDown = false) {
  if (bits == 32) return ColourBmp32();
  // BMP rows are padded to a multiple of 4 bytes: at 24 bits, 16 pixels take 384 bits, so (384 +
  // 31) / 32 * 4 = 48 bytes; at 16 bits, (256 + 31) / 32 * 4 = 32 bytes.
  const int size = 16, stride = (size * bits + 31) / 32 * 4;
  Bytes bmp = BlankTestBmp(size, size, bits, topDown);
  for (int y = 0; y < size; ++y) {
    // Pixels start right after the 54 header bytes; a bottom-up BMP stores picture row y as stored
    // row size - 1 - y, while a top-down one stores the rows in order.
    std::uint8_t* row = bmp.data() + 54 + stride * (topDown ? y : size - 1 - y);
    for (int x = 0; x < size; ++x) {
      const Rgb c = Quadrant(x, y);
      if (bits == 24) {
        // BMP keeps each pixel's bytes as blue, green, red.
        row[3 * x] = static_cast<std::uint8_t>(c.b);
        row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
        row[3 * x + 2] = static_cast<std::uint8_t>(c.r);
      } else {
        // Packs 5-5-5 with red highest. For the red block, 220 >> 3 = 27 shifted by 10 is 27648,
        // 30 >> 3 = 3 shifted by 5 is 96, and 20 >> 3 = 2, giving 27746 (0x6C62), which is stored
        // low byte first.
        const int v = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
  }
  return bmp;
}

// A failed decode yields an empty PixPtr, which the tests assert against.
PixPtr DecodeWithLeptonica(const Bytes& bytes) {
  return PixPtr(pixReadMem(bytes.data(), bytes.size()));
}

// pixWriteMem returns 0 on success and hands back a buffer it allocated; the bytes are copied out
// before lept_free releases it. An empty vector signals failure to the callers.
Bytes EncodeWithLeptonica(PIX* pix, int format) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0) return {};
  Bytes bytes(data, data + size);
  lept_free(data);
  return bytes;
}

Rgb PixelOf(PIX* pix, int x, int y) {
  l_int32 r, g, b;
  pixGetRGBPixel(pix, x, y, &r, &g, &b);
  return {r, g, b};
}

// Each channel may differ by up to `tolerance`, inclusive; 0 demands an exact match.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Gives each case a scratch directory of its own. Empty() lets a test prove that nothing was
// written there, and the destructor removes the directory with everything in it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/reencode_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in `name` in place, and the result is copied into path_ before
    // the buffer goes out of scope.
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  bool Empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::filesystem::path path_;
};

TEST(ReencodeImage, EncodesEachFormatFromA32BitBitmap) {
  const struct {
    ImageFormat format;
    Bytes signature;
  } cases[] = {
      {kImageBmp, {'B', 'M'}},
      {kImageJpeg, {0xFF, 0xD8, 0xFF}},
      {kImageGif, {'G', 'I', 'F', '8'}},
      {kImageTiff, {'I', 'I', 42, 0}},
      {kImagePng, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
  };
  // Each output must both begin with its format's signature and decode back to 16 x 16, so a
  // stream that merely looks right is not enough.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Bytes result;
    ASSERT_TRUE(ReencodeImage(ColourBmp32(), c.format, {}, &result));
    EXPECT_TRUE(StartsWith(result, c.signature));
    PixPtr decoded = DecodeWithLeptonica(result);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixGetWidth(decoded.get()), 16);
    EXPECT_EQ(pixGetHeight(decoded.get()), 16);
  }
}

// The codec reads the bytes of a 32-bit BMP pixel in the wrong order in some
// versions, and the pixels of a 16-bit one as grey values; the colours must
// come out as they went in (at 16 bits within the five bits kept of each).
TEST(ReencodeImage, KeepsTheColoursOfABitmap) {
  const struct {
    int bits;
    bool topDown;
    ImageFormat format;
    int tolerance;
  } cases[] = {
      {32, false, kImagePng, 0},  {32, false, kImageJpeg, 40}, {32, false, kImageBmp, 0},
      {32, false, kImageTiff, 0}, {24, false, kImagePng, 0},   {24, true, kImageJpeg, 40},
      {16, false, kImagePng, 7},  {16, false, kImageJpeg, 40}, {16, true, kImageBmp, 7},
  };
  // The lossy JPEG cases allow 40 per channel; the 16-bit cases allow 7, the most that dropping
  // the three low bits of a channel can cost.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.topDown ? " bits top-down to " : " bits to ") +
                 std::to_string(c.format));
    Bytes result;
    ASSERT_TRUE(ReencodeImage(ColourBmp(c.bits, c.topDown), c.format, {}, &result));
    PixPtr decoded = DecodeWithLeptonica(result);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixGetWidth(decoded.get()), 16);
    EXPECT_EQ(pixGetHeight(decoded.get()), 16);
    // One sample near the middle of each 8 x 8 block, away from the block edges where JPEG smears
    // colours together.
    for (const auto& [x, y] : {std::pair{3, 3}, {12, 3}, {3, 12}, {12, 12}}) {
      EXPECT_TRUE(Near(PixelOf(decoded.get(), x, y), Quadrant(x, y), c.tolerance))
          << "pixel " << x << "," << y;
    }
  }
  // The BMP written is checked byte for byte, apart from the decoder.
  Bytes bmp;
  ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImageBmp, {}, &bmp));
  const BmpProbe probe(bmp);
  ASSERT_TRUE(probe.Valid());
  // The corners (0,0) and (15,15) fall in the red and yellow blocks, so a swap of red and blue, or
  // a vertical flip, changes at least one of them.
  EXPECT_EQ(probe.At(0, 0), Quadrant(0, 0));
  EXPECT_EQ(probe.At(15, 15), Quadrant(15, 15));
}

// A screen capture's unused fourth byte is 0: that is no transparency.
TEST(ReencodeImage, TreatsTheFourthByteOfA32BitBitmapAsUnused) {
  // Whatever the fourth byte holds, the PNG must have three samples per pixel and the exact
  // colour, so the byte is neither read as alpha nor mixed into the colour.
  for (const std::uint8_t unused : {0x00, 0xFF, 0x80}) {
    const Bytes source = MakeTestBmp32(
        4, 4,
        [](int, int) {
          return Rgb{200, 100, 50};
        },
        unused);
    Bytes png;
    ASSERT_TRUE(ReencodeImage(source, kImagePng, {}, &png));
    PixPtr decoded = DecodeWithLeptonica(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(pixGetSpp(decoded.get()), 3);
    EXPECT_EQ(PixelOf(decoded.get(), 1, 1), (Rgb{200, 100, 50}));
  }
}

TEST(ReencodeImage, DecodesTheOtherFormats) {
  PixPtr colour = DecodeWithLeptonica(ColourBmp32());
  ASSERT_TRUE(colour);
  // The luminance and threshold conversions give 8-bit and 1-bit sources; the 1-bit image is what
  // the TIFF G4 case requires.
  PixPtr gray(pixConvertRGBToLuminance(colour.get()));
  PixPtr binary(pixThresholdToBinary(gray.get(), 128));
  const struct {
    const char* name;
    PIX* pix;
    int format;
  } sources[] = {
      {"png colour", colour.get(), IFF_PNG},
      {"jpeg", colour.get(), IFF_JFIF_JPEG},
      {"gif", colour.get(), IFF_GIF},
      {"tiff", colour.get(), IFF_TIFF_LZW},
      {"png gray", gray.get(), IFF_PNG},
      {"png 1 bit", binary.get(), IFF_PNG},
      {"tiff g4 1 bit", binary.get(), IFF_TIFF_G4},
      {"bmp 8 bit", gray.get(), IFF_BMP},
  };
  for (const auto& s : sources) {
    const Bytes source = EncodeWithLeptonica(s.pix, s.format);
    ASSERT_FALSE(source.empty()) << s.name;
    // Converts every source into every target format by stepping through the values from kImageBmp
    // to kImagePng.
    for (ImageFormat target = kImageBmp; target <= kImagePng; ++target) {
      SCOPED_TRACE(std::string(s.name) + " to " + std::to_string(target));
      Bytes result;
      ASSERT_TRUE(ReencodeImage(source, target, {}, &result));
      PixPtr decoded = DecodeWithLeptonica(result);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(pixGetWidth(decoded.get()), 16);
      EXPECT_EQ(pixGetHeight(decoded.get()), 16);
    }
  }
}

TEST(ReencodeImage, FailsWithoutTouchingTheResultOrWritingAFile) {
  const Bytes bmp = ColourBmp32();
  // 70 bytes are the 54 header bytes plus 16 bytes of pixels, far short of the 16 * 16 * 4 = 1024
  // bytes the header declares.
  const Bytes truncated(bmp.begin(), bmp.begin() + 70);
  const Bytes bmp16 = ColourBmp(16);
  Bytes compressed16 = bmp16;
  // Offset 30 is the compression field of the BMP info header.
  compressed16[30] = 3;  // bit fields, which need masks the file does not carry
  const std::string text = "this is plain text, no image";
  const struct {
    const char* name;
    Bytes source;
    ImageFormat format;
  } cases[] = {
      {"empty", {}, kImageJpeg},
      {"two bytes", {'B', 'M'}, kImageJpeg},
      {"text", Bytes(text.begin(), text.end()), kImagePng},
      {"truncated bitmap", truncated, kImageJpeg},
      {"truncated 16-bit bitmap", Bytes(bmp16.begin(), bmp16.end() - 1), kImageJpeg},
      {"16-bit bitmap with bit fields", compressed16, kImageJpeg},
      {"damaged jpeg",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1},
       kImageBmp},
      {"format 0", bmp, 0},
      {"format 6", bmp, 6},
      {"format -1", bmp, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The result is pre-filled so that a failure which clears or partly fills it shows up.
    Bytes result = {1, 2, 3};
    EXPECT_FALSE(ReencodeImage(c.source, c.format, (dir.path() / "out.img").string(), &result));
    EXPECT_EQ(result, (Bytes{1, 2, 3}));
    EXPECT_TRUE(dir.Empty());
  }
}

// The PNG chunk checksum (CRC-32 of the chunk type and data).
std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    // This is the reflected CRC-32 used by PNG. 0u - (crc & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is XORed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores lengths, sizes and checksums most significant byte first.
void AppendBe32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG of a few dozen bytes whose header declares width x height pixels of
// 16-bit RGBA and whose image data is missing.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&png](const char* type, const Bytes& data) {
    AppendBe32(png, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    // The checksum covers the chunk type and the data, but not the length.
    AppendBe32(png, Crc32(typed));
  };
  Bytes header;
  AppendBe32(header, width);
  AppendBe32(header, height);
  header.insert(header.end(), {16, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  chunk("IEND", {});
  return png;
}

// A GIF of a blank picture: some 70 KB that decode into 10000 x 10000 bytes,
// twice (the decoder's raster, then Leptonica's picture).
Bytes BlankGif10000() {
  // A blank 1-bit picture compresses very well, which keeps the GIF small while its declared size
  // stays huge.
  const PixPtr blank(pixCreate(10000, 10000, 1));
  return EncodeWithLeptonica(blank.get(), IFF_GIF);
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is the peak resident size in kilobytes.
  return usage.ru_maxrss;
}

// A few bytes that declare a huge image must not make the decoder allocate it:
// the 200000 x 200000 PNG alone would ask for about 100 GB, the GIF of 70 KB
// for 200 MB.
TEST(ReencodeImage, RefusesImagesThatDeclareMorePixelsThanACrop) {
  // A PNM header (P6, width, height, maxval) followed by only 64 bytes of pixels.
  const std::string pnm = "P6\n20000 20000\n255\n" + std::string(64, '\x7F');
  const struct {
    const char* name;
    Bytes source;
  } cases[] = {
      {"png 200000 x 200000", PngDeclaring(200000, 200000)},
      {"png 30000 x 30000", PngDeclaring(30000, 30000)},
      {"pnm 20000 x 20000", Bytes(pnm.begin(), pnm.end())},
      {"gif 10000 x 10000", BlankGif10000()},
  };
  const long before = PeakRssKb();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes result = {1, 2, 3};
    EXPECT_FALSE(ReencodeImage(c.source, kImageJpeg, {}, &result));
    EXPECT_EQ(result, (Bytes{1, 2, 3}));
  }
  // The peak may rise by at most 64 * 1024 KB = 64 MB over all the cases, well below the 200 MB
  // the GIF alone would need.
  EXPECT_LT(PeakRssKb() - before, 64 * 1024) << "KB more at the peak";
}

TEST(ReencodeImage, ReplacesTheSourceWhenItIsAlsoTheResult) {
  Bytes image = ColourBmp32();
  // The source and the result are the same vector, so the result may only be assigned once the
  // source has been fully read.
  EXPECT_TRUE(ReencodeImage(image, kImageJpeg, {}, &image));
  EXPECT_TRUE(StartsWith(image, {0xFF, 0xD8}));

  const std::string text = "not an image";
  Bytes notImage(text.begin(), text.end());
  EXPECT_FALSE(ReencodeImage(notImage, kImageJpeg, {}, &notImage));
  EXPECT_EQ(notImage, Bytes(text.begin(), text.end()));

  // With the defaults, no file is written and no result is returned; only success is reported.
  EXPECT_TRUE(ReencodeImage(ColourBmp32(), kImagePng));  // no result wanted
}

TEST(ReencodeImage, WritesTheFileOnlyForANameThatIsNotBlank) {
  {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "crop.jpg";
    Bytes result;
    ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImageJpeg, file.string(), &result));
    std::ifstream in(file, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, result);
  }
  {
    TempDir dir;
    // The old file holds 11 bytes ("old content"), so a larger size shows it was replaced by the
    // PNG.
    std::ofstream(dir.path() / "crop.png") << "old content";
    ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImagePng, (dir.path() / "crop.png").string()));
    EXPECT_GT(std::filesystem::file_size(dir.path() / "crop.png"), 11u);
  }
  {
    // The program's texts are GBK; the file system takes UTF-8 names.
    TempDir dir;
    const Text name = (dir.path() / "").string() + "\xD6\xD0.png";  // 中.png
    ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImagePng, name));
    // The file is found under the UTF-8 bytes of the same character, so the GBK name was converted
    // before the file was opened.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "\xE4\xB8\xAD.png"));
  }
  for (const Text& blank :
       {Text(""), Text("   "), Text("\xA1\xA1 \xA1\xA1")}) {  // full-width spaces
    TempDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    // Moving into the scratch directory means that anything written under a blank or relative name
    // would land there and fail the Empty() check. The working directory is process-wide, so it is
    // restored before the check.
    std::filesystem::current_path(dir.path());
    EXPECT_TRUE(ReencodeImage(ColourBmp32(), kImageJpeg, blank));
    std::filesystem::current_path(old);
    EXPECT_TRUE(dir.Empty());
  }
}

TEST(ReencodeImage, FlattensTransparencyOntoWhiteOnlyWhenAsked) {
  PixPtr rgba(pixCreate(2, 1, 32));
  pixSetSpp(rgba.get(), 4);
  pixSetPixel(rgba.get(), 0, 0, 0x0000FF00);  // blue, fully transparent
  pixSetPixel(rgba.get(), 1, 0, 0xFF0000FF);  // red, opaque
  const Bytes source = EncodeWithLeptonica(rgba.get(), IFF_PNG);
  ASSERT_FALSE(source.empty());

  Bytes flat;
  // The final `true` asks for flattening: the transparent blue pixel must come out white, not
  // blue, while the opaque red stays red.
  ASSERT_TRUE(ReencodeImage(source, kImagePng, {}, &flat, true));
  PixPtr decoded = DecodeWithLeptonica(flat);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(pixGetSpp(decoded.get()), 3);
  EXPECT_EQ(PixelOf(decoded.get(), 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelOf(decoded.get(), 1, 0), (Rgb{255, 0, 0}));

  Bytes kept;
  ASSERT_TRUE(ReencodeImage(source, kImagePng, {}, &kept));
  decoded = DecodeWithLeptonica(kept);
  ASSERT_TRUE(decoded);
  // Without flattening, the alpha survives as a fourth sample.
  EXPECT_EQ(pixGetSpp(decoded.get()), 4);

  // An image without transparency comes out the same either way.
  Bytes plain;
  ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImageBmp, {}, &plain, true));
  EXPECT_EQ(BmpProbe(plain).At(12, 12), Quadrant(12, 12));
}

TEST(ReencodeImage, KeepsTheCodecsMessagesOffStderr) {
  const Bytes damaged[] = {
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 2},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
       0,    0,   1,   0,   0,    0,    1,    8,    2, 0, 0, 0,  1,   2,   3,   4},
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 1, 2, 3},
      {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 2, 3, 4},
      {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
  };
  // gtest captures file descriptor 2, so messages printed by the codec libraries themselves would
  // also be caught.
  testing::internal::CaptureStderr();
  for (const Bytes& source : damaged) EXPECT_FALSE(ReencodeImage(source, kImageJpeg));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReencodeImage, RunsOnSeveralThreadsAtOnce) {
  const Bytes damagedJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0,
                             1,    1,    0,    0,    1, 0,  1,   0,   0,   1,   2};
  Bytes reference;
  ASSERT_TRUE(ReencodeImage(ColourBmp32(), kImagePng, {}, &reference));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads run 25 rounds each. Every round pairs a good conversion, compared byte for byte
  // with the single-threaded reference, with a damaged JPEG that must fail, so failure paths run
  // while other threads are succeeding.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        Bytes png;
        if (!ReencodeImage(ColourBmp32(), kImagePng, {}, &png) || png != reference) ++wrong;
        if (ReencodeImage(damagedJpeg, kImagePng)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qa
