// One running copy of the program per user and X display: two copies would
// fight over the search key and overwrite each other's key file.
//
// The first copy holds a lock file and listens on a local socket beside it;
// a later copy finds the lock taken, asks the first through the socket to
// bring its window to the front, and ends. The lock goes with the process
// that holds it, so a copy that crashed blocks no one. Both files lie in
// $XDG_RUNTIME_DIR (a folder of the user's own), else in the temporary
// folder, where the lock file must belong to the user and the answering copy
// must run as the same user.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class QLocalServer;

namespace qa {

// "quizassist-<uid>-<display>": the display as in DISPLAY without its screen
// number (":0.1" and ":0" are one display), characters other than letters,
// digits and ".:_-" as "_"; "none" for no display.
std::string InstanceName(uid_t uid, std::string_view display);

// Where the lock file and the socket lie: $XDG_RUNTIME_DIR when it is a folder
// of this user, else $TMPDIR, else /tmp.
std::string InstanceFolder();

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    kFirst,      // this copy runs; it answers later copies
    kOther,      // another copy runs: ask it to show its window, then end
    kUnguarded,  // no lock could be taken (a foreign lock file): run anyway
  };

  // Claims the instance `name` in `folder`.
  SingleInstance(const std::string& folder, const std::string& name, QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role GetRole() const { return role_; }

  // For kOther: asks the running copy to bring its window to the front and
  // waits for its answer. The running copy may still be starting, so this
  // tries again until `patience` has passed. False when no copy of this
  // user answered, at once when the lock has become free (the running copy
  // ended): a new SingleInstance may then be the first.
  bool AskToShow(std::chrono::milliseconds patience) const;

  // For kFirst: later copies get no answer from now on (the window has
  // closed and this copy is ending; they should wait for it to end rather
  // than bring back a window that is going away).
  void StopAnswering();

 signals:
  // A later copy asked this one to bring its window to the front.
  void showRequested();

 private:
  void OnNewConnection();

  bool LockIsFree() const;

  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  Role role_ = Role::kUnguarded;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace qa
