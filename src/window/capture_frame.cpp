/*
 * Geometry for the question frame. GripAt sorts a press point into a grip, CursorOf picks the
 * pointer for that grip, DragFrame applies a drag delta to the rectangle held at the press, and
 * FrameFits checks a stored rectangle before it is used. None of them keeps state, so a new
 * rectangle comes only from the start rectangle and the delta passed in.
 */
#include "window/capture_frame.h"

#include <algorithm>

namespace qa {

namespace {

// `value` kept between `low` and `high`; `low` wins should they cross.
int Clamp(int value, int low, int high) {
  // Clamp(5, 10, 3): min(5, 3) gives 3, then max(10, 3) gives 10.
  return std::max(low, std::min(value, high));
}

}  // namespace

FrameGrip GripAt(QSize size, QPoint at) {
  // For a 100 by 50 frame, a press at (2, 48) sets left and bottom (48 >= 44), giving kBottomLeft.
  // Corners are tested before edges, and in a frame narrower than 12 both left and right may hold,
  // in which case the left grips win.
  const bool left = at.x() < kFrameEdgeGrip;
  const bool right = at.x() >= size.width() - kFrameEdgeGrip;
  const bool top = at.y() < kFrameEdgeGrip;
  const bool bottom = at.y() >= size.height() - kFrameEdgeGrip;
  if (top && left) return FrameGrip::kTopLeft;
  if (top && right) return FrameGrip::kTopRight;
  if (bottom && left) return FrameGrip::kBottomLeft;
  if (bottom && right) return FrameGrip::kBottomRight;
  if (left) return FrameGrip::kLeft;
  if (right) return FrameGrip::kRight;
  if (top) return FrameGrip::kTop;
  if (bottom) return FrameGrip::kBottom;
  return FrameGrip::kMove;
}

Qt::CursorShape CursorOf(FrameGrip grip) {
  switch (grip) {
    case FrameGrip::kLeft:
    case FrameGrip::kRight:
      return Qt::SizeHorCursor;
    case FrameGrip::kTop:
    case FrameGrip::kBottom:
      return Qt::SizeVerCursor;
    case FrameGrip::kTopLeft:
    case FrameGrip::kBottomRight:
      return Qt::SizeFDiagCursor;
    case FrameGrip::kTopRight:
    case FrameGrip::kBottomLeft:
      return Qt::SizeBDiagCursor;
    // kMove falls through to the shared return, which also covers any value outside the enum.
    case FrameGrip::kMove:
      break;
  }
  return Qt::SizeAllCursor;
}

QRect DragFrame(const QRect& start, FrameGrip grip, QPoint delta, QSize bounds) {
  // Edges as coordinates: right and bottom just past the frame.
  int left = start.left();
  int top = start.top();
  // Right and bottom lie just past the frame; QRect::right() would give one less.
  int right = left + start.width();
  int bottom = top + start.height();
  if (grip == FrameGrip::kMove) {
    // If the frame is wider than the bounds, the upper limit drops below 0 and Clamp gives 0.
    left = Clamp(left + delta.x(), 0, bounds.width() - start.width());
    top = Clamp(top + delta.y(), 0, bounds.height() - start.height());
    return QRect(left, top, start.width(), start.height());
  }
  const bool moveLeft =
      grip == FrameGrip::kLeft || grip == FrameGrip::kTopLeft || grip == FrameGrip::kBottomLeft;
  const bool moveRight =
      grip == FrameGrip::kRight || grip == FrameGrip::kTopRight || grip == FrameGrip::kBottomRight;
  const bool moveTop =
      grip == FrameGrip::kTop || grip == FrameGrip::kTopLeft || grip == FrameGrip::kTopRight;
  const bool moveBottom = grip == FrameGrip::kBottom || grip == FrameGrip::kBottomLeft ||
                          grip == FrameGrip::kBottomRight;
  // With left 10 and width 100, right is 110. A delta.x of -90 would put left at 100, but it is
  // clamped to 110 - 32 = 78, leaving the minimum width of 32.
  if (moveLeft) left = Clamp(left + delta.x(), 0, right - kFrameMinimum.width());
  if (moveRight) right = Clamp(right + delta.x(), left + kFrameMinimum.width(), bounds.width());
  if (moveTop) top = Clamp(top + delta.y(), 0, bottom - kFrameMinimum.height());
  if (moveBottom) {
    bottom = Clamp(bottom + delta.y(), top + kFrameMinimum.height(), bounds.height());
  }
  return QRect(left, top, right - left, bottom - top);
}

bool FrameFits(const QRect& frame, QSize bounds) {
  return frame.width() >= kFrameMinimum.width() && frame.height() >= kFrameMinimum.height() &&
         QRect(QPoint(0, 0), bounds).contains(frame);
}

}  // namespace qa
