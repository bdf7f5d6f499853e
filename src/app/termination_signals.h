// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, `kill`) turned
// into a Qt signal on the window's thread, so the program can close its
// window as the close button does and save the keys instead of dying.
//
// The handler only writes the signal's number into a pipe (the one thing it
// may safely do); a socket notifier on the other end reports it from the
// event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qa {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals from now on. One object at a time.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Gives the signals back their earlier handlers.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the pipe or a handler could not be set up (the signals then
  // keep their default action).
  bool Active() const { return notifier_ != nullptr; }

 signals:
  // One of the signals arrived (`number` is SIGTERM, SIGINT or SIGHUP).
  void received(int number);

 private:
  void ReadPending();

  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qa
