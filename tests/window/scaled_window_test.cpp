// The window on a desktop scaled to QA_TEST_DPI / 96 (ctest runs these cases
// at 120, 144 and 192 DPI, that is 125 %, 150 % and 200 %): an X server of
// the process's own with the Xft.dpi such a desktop sets. The scale is the
// desktop's alone, 图片框1 shows a picture of its device pixels one to one
// and captures it so, and the question frame's outline shows on every edge.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "bmp_probe.h"
#include "capture/capture_window.h"
#include "capture/picture_fit.h"
#include "shown_main_window.h"
#include "window/main_window.h"
#include "x_server_environment.h"

namespace qa {
namespace {

int TestDpi() {
  const char* dpi = std::getenv("QA_TEST_DPI");
  return dpi != nullptr && std::atoi(dpi) > 0 ? std::atoi(dpi) : 192;
}

const int kDpi = TestDpi();
const double kRatio = kDpi / 96.0;
constexpr QRgb kOutline = 0x1E90FF;

// A desktop session that also carries the toolkit's own scale settings, at
// other scales than the desktop's: the program must leave them out.
class ScaledDesktop : public test::XServerEnvironment {
 public:
  ScaledDesktop()
      : XServerEnvironment(DevicePixels(1280, kRatio), DevicePixels(1024, kRatio), kDpi) {}
  void SetUp() override {
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "3", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    XServerEnvironment::SetUp();
  }
};
const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new ScaledDesktop);

// Each pixel names its position: a picture moved, stretched or smoothed by a
// pixel does not match it.
test::Rgb Coded(int x, int y) {
  return {x & 0xFF, y & 0xFF, ((x >> 8) << 4 | (y >> 8)) * 8};
}

test::Rgb RgbOf(QRgb pixel) {
  return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

class ScaledWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = test::ShowMainWindow();
    ASSERT_NE(window_, nullptr);
  }

  template <typename W>
  W* Find(const char* name) const {
    return window_->findChild<W*>(QString::fromUtf8(name));
  }

  // What the X server shows of the window, in device pixels.
  QImage OnScreen() const {
    QTest::qWait(50);
    return window_->screen()
        ->grabWindow(window_->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // The device pixel where a point of the window (logical) lies.
  static QPoint Device(QPoint logical) {
    return {DevicePixels(logical.x(), kRatio), DevicePixels(logical.y(), kRatio)};
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(ScaledWindowTest, TheScaleIsTheDesktopsAndFontsFollowItOnce) {
  EXPECT_DOUBLE_EQ(window_->devicePixelRatioF(), kRatio);
  EXPECT_DOUBLE_EQ(window_->ScreenBoxPixelRatio(), kRatio);
  // The layout in logical pixels; the fonts at their logical sizes, drawn
  // with the window's device pixels.
  EXPECT_EQ(window_->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
  EXPECT_EQ(Find<QWidget>("图片框1")->geometry(), QRect(290, 23, 248, 392));
  EXPECT_EQ(QFontInfo(window_->font()).pixelSize(), 12);
  EXPECT_EQ(QFontInfo(Find<QPlainTextEdit>("识别编辑框")->font()).pixelSize(), 14);
}

TEST_F(ScaledWindowTest, APictureOfTheBoxsDevicePixelsIsShownAndCapturedOneToOne) {
  const PictureSize device = DeviceSize({248, 392}, kRatio);
  window_->SetPicture(PictureBox::Screen, test::MakeTestBmp32(device.width, device.height, Coded));

  // The capture the crop is cut from: the picture's own pixels, the frame
  // left out.
  const test::BmpProbe capture(CaptureWindow(window_->ScreenBoxWindow()));
  ASSERT_TRUE(capture.Valid());
  ASSERT_EQ(capture.Width(), device.width);
  ASSERT_EQ(capture.Height(), device.height);
  for (int y = 0; y < device.height; ++y) {
    for (int x = 0; x < device.width; ++x) {
      ASSERT_EQ(capture.At(x, y), Coded(x, y)) << x << "," << y;
    }
  }

  // On the screen the same pixels stand one to one, above the frame (at
  // 125 % and 150 % the box starts inside a device pixel: a pixel either way).
  const QImage shown = OnScreen();
  const QPoint box = Device({290, 23});
  const int rows = DevicePixels(90, kRatio);
  bool found = false;
  for (int dy = -1; dy <= 1 && !found; ++dy) {
    for (int dx = -1; dx <= 1 && !found; ++dx) {
      bool same = true;
      for (int y = 1; y < rows && same; ++y) {
        for (int x = 1; x < device.width - 1 && same; ++x) {
          same = RgbOf(shown.pixel(box.x() + dx + x, box.y() + dy + y)) == Coded(x, y);
        }
      }
      found = same;
    }
  }
  EXPECT_TRUE(found) << "the picture is not drawn one to one";
}

TEST_F(ScaledWindowTest, TheFramesOutlineShowsOnEveryEdge) {
  window_->SetPicture(PictureBox::Screen, test::MakeTestBmp32(248, 392, [](int, int) {
                        return test::Rgb{255, 255, 255};
                      }));
  for (const QRect frame : {QRect(8, 98, 224, 166), QRect(21, 37, 103, 71)}) {
    window_->SetCaptureRegion({frame.left(), frame.top(), frame.width(), frame.height()});
    const QImage shown = OnScreen();
    // The frame's edges in device pixels, and the outline's pixels found
    // within a device pixel inside each.
    const QRect r(
        Device(QPoint(290, 23) + frame.topLeft()),
        Device(QPoint(290, 23) + frame.topLeft() + QPoint(frame.width(), frame.height())) -
            QPoint(1, 1));
    auto countAlong = [&](bool horizontal, int at, int inward) {
      int count = 0;
      for (int i = horizontal ? r.left() : r.top(); i <= (horizontal ? r.right() : r.bottom());
           ++i) {
        bool hit = false;
        for (int d = 0; d <= 1; ++d) {
          const int across = at + d * inward;
          const QRgb p = horizontal ? shown.pixel(i, across) : shown.pixel(across, i);
          hit |= (p & 0xFFFFFF) == kOutline;
        }
        count += hit;
      }
      return count;
    };
    SCOPED_TRACE(std::to_string(frame.left()) + "," + std::to_string(frame.top()));
    // A dashed line: at least a third of each edge.
    EXPECT_GT(countAlong(true, r.top(), 1) * 3, r.width()) << "top";
    EXPECT_GT(countAlong(true, r.bottom(), -1) * 3, r.width()) << "bottom";
    EXPECT_GT(countAlong(false, r.left(), 1) * 3, r.height()) << "left";
    EXPECT_GT(countAlong(false, r.right(), -1) * 3, r.height()) << "right";
  }
}

}  // namespace
}  // namespace qa
