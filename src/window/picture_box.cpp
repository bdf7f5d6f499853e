#include "window/picture_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "capture/picture_fit.h"

namespace qa {

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
}

void PictureBoxWidget::SetPicture(const Bytes& bytes) {
  bytes_ = bytes;
  image_ = QImage();
  if (!bytes.empty()) {
    image_.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  }
  update();
}

// The picture is fitted into the box's device pixels, so on a scaled screen
// a picture of that many pixels is drawn one to one instead of being drawn
// at the logical size and stretched.
void PictureBoxWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(QPoint(0, 0), size()), palette().color(QPalette::Window));
  if (image_.isNull()) return;
  // The same numbers as the crop at the picture's resolution uses.
  const qreal ratio = devicePixelRatioF();
  const PictureSize own{image_.width(), image_.height()};
  const PictureSize fitted = FitPicture(own, DeviceSize({width(), height()}, ratio));
  if (fitted == own) {
    QImage unscaled = image_;  // shares the pixels
    unscaled.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), unscaled);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, fitted.width / ratio, fitted.height / ratio), image_);
}

CaptureMarker::CaptureMarker(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);  // the pointer shows the grip before any press
}

QSize CaptureMarker::Bounds() const {
  return parentWidget() != nullptr ? parentWidget()->size() : size();
}

QPointF CaptureMarker::InParent(const QMouseEvent* event) const {
  return mapToParent(event->position());
}

void CaptureMarker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  grip_ = GripAt(size(), event->position().toPoint());
  pressedAt_ = InParent(event);
  pressedFrame_ = geometry();
  setCursor(CursorOf(grip_));
}

void CaptureMarker::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    setCursor(CursorOf(GripAt(size(), event->position().toPoint())));
    return;
  }
  // The distance the pointer went, rounded once: where the platform passes
  // on the fraction of a position (a device pixel is 0.8 logical pixels at
  // 125 %), rounding both ends could move the frame a pixel more or less
  // than the pointer.
  const QPoint delta = (InParent(event) - pressedAt_).toPoint();
  setGeometry(DragFrame(pressedFrame_, grip_, delta, Bounds()));
}

void CaptureMarker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void CaptureMarker::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setGeometry(ToRect(kDefaultCaptureRegion));
}

// A line one logical pixel wide just inside each edge. Drawn on the edges
// themselves, half of it would lie outside the marker and be cut off; at
// 125 % or 150 %, where the marker starts within a device pixel, the other
// half can round away too and leave an edge without its line.
void CaptureMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(QColor(0x1E, 0x90, 0xFF));
  pen.setStyle(Qt::DashLine);
  painter.setPen(pen);
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace qa
