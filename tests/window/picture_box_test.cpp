// 图片框1 draws its picture with the numbers the crop at the picture's
// resolution maps the frame back with (FitPicture): where the picture ends
// on screen is where the crop believes it ends.
#include "window/picture_box.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <string>

#include "capture/picture_fit.h"
#include "qt_test_app.h"

namespace qa {
namespace {

Bytes PictureOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(220, 20, 20));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return Bytes(bmp.begin(), bmp.end());
}

bool IsPicture(QRgb pixel) {
  return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

TEST(PictureBoxTest, DrawsThePictureAtTheFittedSizeFromTheTopLeft) {
  test::TestApplication();
  const PictureSize box{248, 392};
  for (const PictureSize picture :
       {PictureSize{1080, 2340}, {496, 784}, {1600, 900}, {249, 392}, {100, 150}, {248, 392}}) {
    SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
    PictureBoxWidget widget;
    widget.resize(box.width, box.height);
    widget.SetPicture(PictureOf(picture.width, picture.height));
    const QImage shown = widget.grab().toImage();
    const PictureSize fitted = FitPicture(picture, box);
    EXPECT_TRUE(IsPicture(shown.pixel(0, 0)));
    EXPECT_TRUE(IsPicture(shown.pixel(fitted.width - 1, fitted.height - 1)));
    if (fitted.width < box.width) {
      EXPECT_FALSE(IsPicture(shown.pixel(fitted.width, 0)));
    }
    if (fitted.height < box.height) {
      EXPECT_FALSE(IsPicture(shown.pixel(0, fitted.height)));
    }
  }
}

}  // namespace
}  // namespace qa
