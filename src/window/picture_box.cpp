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

void PictureBoxWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(QPoint(0, 0), size()), palette().color(QPalette::Window));
  if (image_.isNull()) return;
  // The same numbers as the crop at the picture's resolution uses.
  const PictureSize fitted =
      FitPicture({image_.width(), image_.height()}, {size().width(), size().height()});
  if (fitted == PictureSize{image_.width(), image_.height()}) {
    painter.drawImage(QPoint(0, 0), image_);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(0, 0, fitted.width, fitted.height), image_);
}

CaptureMarker::CaptureMarker(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);  // the pointer shows the grip before any press
}

QSize CaptureMarker::Bounds() const {
  return parentWidget() != nullptr ? parentWidget()->size() : size();
}

QPoint CaptureMarker::InParent(const QMouseEvent* event) const {
  return mapToParent(event->position().toPoint());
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
  setGeometry(DragFrame(pressedFrame_, grip_, InParent(event) - pressedAt_, Bounds()));
}

void CaptureMarker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void CaptureMarker::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setGeometry(kDefaultFrame);
}

void CaptureMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(QColor(0x1E, 0x90, 0xFF));
  pen.setStyle(Qt::DashLine);
  painter.setPen(pen);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace qa
