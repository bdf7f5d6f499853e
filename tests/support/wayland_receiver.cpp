// wayland_receiver: a fake phone-mirroring receiver for a Wayland session,
// a window that shows a picture of the phone at its natural size, as the
// Android mirror (app_id "scrcpy") or any other receiver shows it.
//
//   wayland_receiver --image PNG [--app-id ID] [--title TITLE]
//
// Prints "ready" once the window is on the screen, then reads commands on
// stdin, answering each with "ok" once it is carried out:
//   image PNG   show another picture (the window takes its size)
//   quit        close the window and end
// The end of stdin ends it too.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class PictureWindow : public QRasterWindow {
 public:
  void Show(const QImage& image) {
    image_ = image;
    setMinimumSize(image_.size());
    setMaximumSize(image_.size());
    resize(image_.size());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    painter.drawImage(0, 0, image_);
  }

 private:
  QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString image, appId = QStringLiteral("scrcpy"), title = QStringLiteral("Pixel 7");
  const QStringList args = QGuiApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QStringLiteral("--image")) image = args[i + 1];
    if (args[i] == QStringLiteral("--app-id")) appId = args[i + 1];
    if (args[i] == QStringLiteral("--title")) title = args[i + 1];
  }
  // Qt's Wayland platform gives the window this app_id.
  QGuiApplication::setDesktopFileName(appId);
  PictureWindow window;
  window.setTitle(title);
  window.Show(QImage(image));
  window.show();

  // Ready once the first picture has been painted and the compositor has
  // had time to show it.
  QTimer::singleShot(300, [] { std::cout << "ready" << std::endl; });
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line) || line == "quit") {
      input.setEnabled(false);
      window.close();
      QCoreApplication::quit();
      return;
    }
    if (line.rfind("image ", 0) == 0) {
      window.Show(QImage(QString::fromStdString(line.substr(6))));
      QTimer::singleShot(150, [] { std::cout << "ok" << std::endl; });
      return;
    }
    std::cout << "unknown command" << std::endl;
  });
  return QGuiApplication::exec();
}
