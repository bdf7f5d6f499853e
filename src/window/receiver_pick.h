// Choosing the receiver window with the mouse ("选择投屏窗口"): the pointer
// turns into a cross over every window until the next click, which picks the
// top-level window under it; Escape or a click on this program's window
// cancels.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "capture/mirror_window.h"

namespace qa {

class ReceiverPicker : public QObject {
  Q_OBJECT

 public:
  // `own` is this program's window: a click on it cancels.
  explicit ReceiverPicker(QWidget* own, QObject* parent = nullptr);
  ~ReceiverPicker() override;

  // Starts a pick unless one is under way; one that cannot grab the pointer
  // ends at once, unpicked.
  void Start();
  bool Running() const { return pick_ != nullptr; }

 signals:
  // The window picked, by the name to keep for it: its class, or its title
  // when it has none (UTF-8).
  void picked(const std::string& name, const qa::ReceiverWindow& window);
  // The pick is over, picked or not.
  void finished();

 private:
  void Poll();

  QPointer<QWidget> own_;
  std::unique_ptr<WindowPick> pick_;
  QTimer timer_;
};

}  // namespace qa
