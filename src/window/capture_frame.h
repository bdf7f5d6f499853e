// How the player fits 透明标签1 (the question frame) over the phone picture:
// a press inside the frame takes hold of it (its edges and corners resize it,
// the rest moves it) and a drag changes it, always inside 图片框1 and never
// smaller than kFrameMinimum.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include "capture/capture_region.h"

namespace qa {

// The frame as a rectangle of the picture box, and back.
constexpr QRect ToRect(const CaptureRegion& region) {
  return QRect(region.left, region.top, region.width, region.height);
}
constexpr CaptureRegion ToCaptureRegion(const QRect& rect) {
  return {rect.left(), rect.top(), rect.width(), rect.height()};
}

inline constexpr QSize kFrameMinimum(32, 24);
// How far in from an edge a press takes hold of that edge.
inline constexpr int kFrameEdgeGrip = 6;

// The part of the frame a press takes hold of.
enum class FrameGrip {
  kMove,
  kLeft,
  kRight,
  kTop,
  kBottom,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};

// The grip at `at`, in the frame's own pixels, of a frame of `size`.
FrameGrip GripAt(QSize size, QPoint at);

// The pointer over a grip: a four-way arrow to move, two-way arrows along the
// edges and corners that resize.
Qt::CursorShape CursorOf(FrameGrip grip);

// The frame `start` dragged by `delta` at `grip`, kept inside a box of
// `bounds` (from 0, 0): a move stops at the box's edges, a resize stops there
// and at the minimum size, the edges not held stay where they are.
QRect DragFrame(const QRect& start, FrameGrip grip, QPoint delta, QSize bounds);

// Whether `frame` may stand in a box of `bounds`: inside it, and at least the
// minimum size.
bool FrameFits(const QRect& frame, QSize bounds);

}  // namespace qa
