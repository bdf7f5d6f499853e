// The question frame (透明标签1): where a drag takes it, and that the
// player's mouse really moves and resizes it in the window.
#include "window/capture_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "capture/capture_window.h"
#include "shown_main_window.h"
#include "window/main_window.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.left() << ", " << r.top() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

namespace qa {
namespace {

constexpr QSize kBox(248, 392);  // 图片框1

TEST(CaptureFrame, GripsAndTheirPointers) {
  const QSize frame(224, 166);
  struct Case {
    QPoint at;
    FrameGrip grip;
    Qt::CursorShape cursor;
  };
  const Case cases[] = {
      {{112, 83}, FrameGrip::kMove, Qt::SizeAllCursor},
      {{6, 6}, FrameGrip::kMove, Qt::SizeAllCursor},  // just inside the grips
      {{0, 83}, FrameGrip::kLeft, Qt::SizeHorCursor},
      {{5, 83}, FrameGrip::kLeft, Qt::SizeHorCursor},
      {{223, 83}, FrameGrip::kRight, Qt::SizeHorCursor},
      {{218, 83}, FrameGrip::kRight, Qt::SizeHorCursor},
      {{112, 0}, FrameGrip::kTop, Qt::SizeVerCursor},
      {{112, 165}, FrameGrip::kBottom, Qt::SizeVerCursor},
      {{2, 3}, FrameGrip::kTopLeft, Qt::SizeFDiagCursor},
      {{221, 164}, FrameGrip::kBottomRight, Qt::SizeFDiagCursor},
      {{220, 1}, FrameGrip::kTopRight, Qt::SizeBDiagCursor},
      {{0, 165}, FrameGrip::kBottomLeft, Qt::SizeBDiagCursor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GripAt(frame, c.at), c.grip) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(CursorOf(c.grip), c.cursor) << c.at.x() << "," << c.at.y();
  }
}

TEST(CaptureFrame, DragsStayInsideTheBoxAndAboveTheLeastSize) {
  const QRect start = ToRect(kDefaultCaptureRegion);  // 8, 98, 224 x 166
  struct Case {
    const char* name;
    FrameGrip grip;
    QPoint delta;
    QRect expected;
  };
  const Case cases[] = {
      {"move", FrameGrip::kMove, {10, -30}, {18, 68, 224, 166}},
      {"move past the top-left corner", FrameGrip::kMove, {-50, -500}, {0, 0, 224, 166}},
      {"move past the bottom-right corner", FrameGrip::kMove, {100, 500}, {24, 226, 224, 166}},
      {"widen to the right", FrameGrip::kRight, {10, 99}, {8, 98, 234, 166}},
      {"widen past the right edge", FrameGrip::kRight, {100, 0}, {8, 98, 240, 166}},
      {"narrow from the right to the least width", FrameGrip::kRight, {-500, 0}, {8, 98, 32, 166}},
      {"left edge out to the box's edge", FrameGrip::kLeft, {-20, 0}, {0, 98, 232, 166}},
      {"left edge in, the right edge stays", FrameGrip::kLeft, {100, 0}, {108, 98, 124, 166}},
      {"left edge past the right one", FrameGrip::kLeft, {500, 0}, {200, 98, 32, 166}},
      {"top edge up", FrameGrip::kTop, {0, -40}, {8, 58, 224, 206}},
      {"bottom edge past the box", FrameGrip::kBottom, {0, 500}, {8, 98, 224, 294}},
      {"bottom edge past the top one", FrameGrip::kBottom, {0, -500}, {8, 98, 224, 24}},
      {"top-left corner in", FrameGrip::kTopLeft, {20, 30}, {28, 128, 204, 136}},
      {"top-left corner past the opposite one",
       FrameGrip::kTopLeft,
       {300, 300},
       {200, 240, 32, 24}},
      {"bottom-right corner out of the box", FrameGrip::kBottomRight, {90, 900}, {8, 98, 240, 294}},
      {"top-right corner", FrameGrip::kTopRight, {-24, -8}, {8, 90, 200, 174}},
      {"bottom-left corner", FrameGrip::kBottomLeft, {-8, 10}, {0, 98, 232, 176}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DragFrame(start, c.grip, c.delta, kBox), c.expected) << c.name;
  }
}

TEST(CaptureFrame, FitsOnlyInsideTheBoxAtTheLeastSize) {
  EXPECT_TRUE(FrameFits(ToRect(kDefaultCaptureRegion), kBox));
  EXPECT_TRUE(FrameFits({0, 0, 248, 392}, kBox));
  EXPECT_TRUE(FrameFits({216, 368, 32, 24}, kBox));
  EXPECT_FALSE(FrameFits({217, 0, 32, 24}, kBox));  // one pixel past the right edge
  EXPECT_FALSE(FrameFits({0, 369, 32, 24}, kBox));
  EXPECT_FALSE(FrameFits({-1, 0, 32, 24}, kBox));
  EXPECT_FALSE(FrameFits({0, 0, 31, 24}, kBox));
  EXPECT_FALSE(FrameFits({0, 0, 32, 23}, kBox));
}

class CaptureFrameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = test::ShowMainWindow();
    ASSERT_NE(window_, nullptr);
    marker_ = window_->findChild<QWidget*>(QStringLiteral("透明标签1"));
    box_ = window_->findChild<QWidget*>(QStringLiteral("图片框1"));
    ASSERT_NE(marker_, nullptr);
  }

  // Sends the marker a mouse event at `at` of its own pixels, as Qt delivers
  // them while a button holds the marker (or the pointer is over it).
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
             Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, QPointF(at), QPointF(marker_->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(marker_, &event);
  }

  // Presses the left button at `from` of the marker and lets go at `to` of
  // 图片框1, moving through the way between.
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint start = marker_->mapToParent(from);
    for (int step = 1; step <= 4; ++step) {
      // The marker moves under the pointer: map from where it is now.
      Mouse(QEvent::MouseMove, marker_->mapFromParent(start + (to - start) * step / 4),
            Qt::LeftButton);
    }
    Mouse(QEvent::MouseButtonRelease, marker_->mapFromParent(to), Qt::NoButton, Qt::LeftButton);
  }

  QRect Region() {
    const CaptureRegion r = window_->GetCaptureRegion();
    return {r.left, r.top, r.width, r.height};
  }

  std::unique_ptr<MainWindow> window_;
  QWidget* marker_ = nullptr;
  QWidget* box_ = nullptr;
};

TEST_F(CaptureFrameWindowTest, TheMouseMovesResizesAndResetsTheFrame) {
  // Hovering shows the grip.
  Mouse(QEvent::MouseMove, {112, 83}, Qt::NoButton);
  EXPECT_EQ(marker_->cursor().shape(), Qt::SizeAllCursor);
  Mouse(QEvent::MouseMove, {223, 165}, Qt::NoButton);
  EXPECT_EQ(marker_->cursor().shape(), Qt::SizeFDiagCursor);
  Mouse(QEvent::MouseMove, {0, 83}, Qt::NoButton);
  EXPECT_EQ(marker_->cursor().shape(), Qt::SizeHorCursor);

  Drag({112, 83}, {112 + 8 + 30, 83 + 98 - 40});  // the middle, 30 right and 40 up
  EXPECT_EQ(Region(), QRect(24, 58, 224, 166));   // stopped by the right edge
  Drag({223, 165}, {200, 300});                   // the bottom-right corner
  EXPECT_EQ(Region(), QRect(24, 58, 177, 243));
  Drag({0, 100}, {-60, 150});  // the left edge out of the box
  EXPECT_EQ(Region(), QRect(0, 58, 201, 243));

  Mouse(QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(Region(), QRect(8, 98, 224, 166));
}

TEST_F(CaptureFrameWindowTest, ASetRegionThatDoesNotFitGivesTheFormsPlace) {
  struct Case {
    CaptureRegion region;
    QRect expected;
  };
  const Case cases[] = {
      {{20, 30, 100, 60}, {20, 30, 100, 60}},  {{0, 0, 248, 392}, {0, 0, 248, 392}},
      {{200, 30, 100, 60}, {8, 98, 224, 166}},  // past the right edge
      {{20, 30, 31, 60}, {8, 98, 224, 166}},    // narrower than the least width
      {{20, 30, 100, 0}, {8, 98, 224, 166}},
  };
  for (const Case& c : cases) {
    window_->SetCaptureRegion(c.region);
    EXPECT_EQ(Region(), c.expected);
  }
}

// Wherever the player puts the frame, the capture of 图片框1 shows the
// picture only, never the frame's outline.
TEST_F(CaptureFrameWindowTest, TheCaptureLeavesAMovedFrameOut) {
  QImage plain(248, 392, QImage::Format_RGB32);
  plain.fill(QColor(0x30, 0x60, 0x90));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  plain.save(&buffer, "PNG");
  window_->SetPicture(PictureBox::Screen, Bytes(png.begin(), png.end()));
  Drag({112, 83}, {60, 60});
  Drag({223, 165}, {150, 150});
  const QRect frame = Region();
  const Bytes capture = CaptureWindow(window_->ScreenBoxWindow());
  ASSERT_GE(capture.size(), 54u + 248 * 392 * 4);
  for (int x = frame.left(); x <= frame.right(); ++x) {
    // 32-bit bottom-up rows of 248 pixels, blue green red.
    const std::size_t at = 54 + (static_cast<std::size_t>(391 - frame.top()) * 248 + x) * 4;
    ASSERT_EQ((capture[at + 2] << 16) | (capture[at + 1] << 8) | capture[at], 0x306090) << x;
  }
}

}  // namespace
}  // namespace qa
