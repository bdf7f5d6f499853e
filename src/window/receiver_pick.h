// Choosing the receiver window ("选择投屏窗口"), as the receiver's backend
// does it: on X11 the pointer turns into a cross over every window until the
// next click, which picks the top-level window under it (Escape or a click on
// this program's window cancels); in a Wayland session the desktop shows its
// own chooser.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "capture/receiver_source.h"

namespace qa {

class ReceiverPicker : public QObject {
  Q_OBJECT

 public:
  // `own` is this program's window: a click on it cancels. `source` outlives
  // the picker.
  ReceiverPicker(ReceiverSource& source, QWidget* own, QObject* parent = nullptr);
  ~ReceiverPicker() override;

  // Starts a pick unless one is under way; one that cannot start ends at
  // once, unpicked.
  void Start();
  bool Running() const { return choice_ != nullptr; }

 signals:
  // The receiver was picked; `name` is the name to keep for it (its class,
  // or its title when it has none; UTF-8), empty when the desktop's chooser
  // made the choice and keeps it.
  void picked(const std::string& name);
  // The pick is over, picked or not.
  void finished();

 private:
  void Poll();

  ReceiverSource& source_;
  QPointer<QWidget> own_;
  std::unique_ptr<ReceiverChoice> choice_;
  QTimer timer_;
};

}  // namespace qa
