// The local part of one search click on a phone-sized receiver without child
// windows (a 1080 x 2340 window of class "scrcpy"): find the receiver, copy
// it from the screen, show it in the 248 x 392 picture box (scaled down to
// 180 x 392), cut the question frame at the receiver's own resolution
// (1032 x 991), encode it as JPEG, Base64 and percent-encoding. Each step
// alone, then the road as a whole.
//
// Starts an Xvfb of its own, 1200 x 2400, so the whole receiver is on the
// screen; needs no DISPLAY.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "capture/mirror_window.h"
#include "capture/picture_crop.h"
#include "capture/reencode_image.h"
#include "encoding/base64.h"
#include "encoding/url_encode.h"
#include "fake_mirror_process.h"
#include "private_x_server.h"
#include "window/picture_box.h"

namespace {

constexpr int kPhoneWidth = 1080, kPhoneHeight = 2340;
constexpr qa::PictureSize kBox{248, 392};
constexpr int kFrameLeft = 8, kFrameTop = 98, kFrameWidth = 224, kFrameHeight = 166;

// What the phone shows: a quiz screen with its question and three buttons
// where the frame covers them once the picture is fitted to the box.
QImage PhoneScreen() {
  QImage image(kPhoneWidth, kPhoneHeight, QImage::Format_RGB32);
  image.fill(QColor(30, 30, 60));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRect(40, 560, 1000, 1100), Qt::white);
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(54);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(90, 620, 900, 300), Qt::TextWordWrap,
                   QStringLiteral("7. 下列哪一条河流是世界上最长的河流？"));
  const QString options[] = {QStringLiteral("尼罗河"), QStringLiteral("亚马孙河"),
                             QStringLiteral("长江")};
  for (int i = 0; i < 3; ++i) {
    const QRect button(120, 980 + i * 190, 840, 150);
    painter.fillRect(button, QColor(244, 106, 60));
    painter.setPen(Qt::white);
    painter.drawText(button, Qt::AlignCenter, options[i]);
  }
  return image;
}

qa::PictureBoxWidget* box = nullptr;

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

qa::Bytes Shot() {
  return qa::ScreenshotReceiver(qa::FindReceiverWindow({}));
}

qa::Bytes Crop(const qa::Bytes& shot) {
  return qa::CropAtPictureResolution(shot, kBox, kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight)
      .value_or(qa::Bytes());
}

qa::Bytes Jpeg(const qa::Bytes& crop) {
  qa::Bytes jpeg;
  qa::ReencodeImage(crop, qa::kImageJpeg, {}, &jpeg);
  return jpeg;
}

void BM_FindReceiverWindow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qa::FindReceiverWindow({}));
}
BENCHMARK(BM_FindReceiverWindow)->Unit(benchmark::kMillisecond);

void BM_ScreenshotReceiver(benchmark::State& state) {
  const qa::ReceiverWindow receiver = qa::FindReceiverWindow({});
  for (auto _ : state) benchmark::DoNotOptimize(qa::ScreenshotReceiver(receiver));
}
BENCHMARK(BM_ScreenshotReceiver)->Unit(benchmark::kMillisecond);

// SetPicture of 图片框1 (decoding the BMP) and its painting, scaled down.
void BM_ShowInPictureBox(benchmark::State& state) {
  const qa::Bytes shot = Shot();
  for (auto _ : state) {
    box->SetPicture(shot);
    box->repaint();
  }
}
BENCHMARK(BM_ShowInPictureBox)->Unit(benchmark::kMillisecond);

void BM_CropAtPictureResolution(benchmark::State& state) {
  const qa::Bytes shot = Shot();
  qa::Bytes crop;
  for (auto _ : state) benchmark::DoNotOptimize(crop = Crop(shot));
  state.counters["crop_bytes"] = static_cast<double>(crop.size());
}
BENCHMARK(BM_CropAtPictureResolution)->Unit(benchmark::kMillisecond);

void BM_ReencodeJpeg(benchmark::State& state) {
  const qa::Bytes crop = Crop(Shot());
  qa::Bytes jpeg;
  for (auto _ : state) qa::ReencodeImage(crop, qa::kImageJpeg, {}, &jpeg);
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_ReencodeJpeg)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state) {
  const qa::Bytes jpeg = Jpeg(Crop(Shot()));
  for (auto _ : state) benchmark::DoNotOptimize(qa::Base64Encode(jpeg));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_UrlEncode(benchmark::State& state) {
  const qa::Text base64 = qa::Base64Encode(Jpeg(Crop(Shot())));
  for (auto _ : state) benchmark::DoNotOptimize(qa::UrlEncode(base64));
}
BENCHMARK(BM_UrlEncode)->Unit(benchmark::kMillisecond);

// The whole road as the search command takes it, without and with showing
// the picture in 图片框1.
void ClickPath(benchmark::State& state, bool show) {
  std::size_t bodySize = 0;
  for (auto _ : state) {
    const qa::Bytes shot = Shot();
    if (show) {
      box->SetPicture(shot);
      box->repaint();
    }
    qa::Bytes image = Crop(shot);
    qa::ReencodeImage(image, qa::kImageJpeg, {}, &image);
    const qa::Text body = "image=" + qa::UrlEncode(qa::Base64Encode(image));
    bodySize = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.counters["body_bytes"] = static_cast<double>(bodySize);
}
void BM_ClickPathTotal(benchmark::State& state) {
  ClickPath(state, false);
}
BENCHMARK(BM_ClickPathTotal)->Unit(benchmark::kMillisecond);
void BM_ClickPathTotalWithPictureBox(benchmark::State& state) {
  ClickPath(state, true);
}
BENCHMARK(BM_ClickPathTotalWithPictureBox)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qa::test::PrivateXServer xserver(1200, 2400);
  if (!xserver.Running()) {
    std::fprintf(stderr, "receiver_click_bench: Xvfb did not start\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  const std::filesystem::path image = std::filesystem::temp_directory_path() /
                                      ("receiver_click_bench_" + std::to_string(getpid()) + ".png");
  PhoneScreen().save(QString::fromStdString(image.string()));
  qa::test::FakeMirrorProcess::Options options;
  options.kind = "scrcpy";
  options.image = image.string();
  options.x = 100;
  options.y = 0;
  options.width = kPhoneWidth;
  options.height = kPhoneHeight;
  qa::test::FakeMirrorProcess receiver(options);
  std::filesystem::remove(image);
  if (!receiver.Ready()) {
    std::fprintf(stderr, "receiver_click_bench: the fake receiver did not start\n");
    return 1;
  }
  qa::PictureBoxWidget picture;
  picture.setGeometry(0, 0, kBox.width, kBox.height);
  picture.show();
  Settle();
  box = &picture;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  box = nullptr;
  return 0;
}
