// 图片框1 and 图片框2: a box that shows one picture, scaled down or up to fit
// the box's device pixels (picture_fit.h) with its proportions kept and
// anchored at the top-left corner, so a mirror window of any size shows the
// whole phone screen and the question always lands at the same place under
// the capture marker.
#pragma once

#include <QImage>
#include <QWidget>

#include "text/text.h"
#include "window/capture_frame.h"

namespace qa {

class PictureBoxWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBoxWidget(QWidget* parent = nullptr);

  // Shows the image in the bytes; empty or undecodable bytes show none.
  void SetPicture(const Bytes& bytes);
  const Bytes& Picture() const { return bytes_; }
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bytes bytes_;
  QImage image_;
};

// 透明标签1: a transparent marker over 图片框1 whose rectangle is the capture
// region. On screen it shows as a thin dashed outline. The player moves it by
// dragging inside it and resizes it by its edges and corners (capture_frame.h),
// with the pointer showing which; a double-click puts it back where the form
// places it.
class CaptureMarker : public QWidget {
  Q_OBJECT

 public:
  explicit CaptureMarker(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The box the marker must stay in.
  QSize Bounds() const;
  // The point of the event in the parent's logical pixels, with the
  // fraction a scaled screen's device pixels give it.
  QPointF InParent(const QMouseEvent* event) const;

  bool dragging_ = false;
  FrameGrip grip_ = FrameGrip::kMove;
  QPointF pressedAt_;  // in the parent's pixels
  QRect pressedFrame_;
};

}  // namespace qa
