// One running copy of the program per user and display: two copies would
// fight over the search key and overwrite each other's key file.
//
// The first copy holds a lock file and listens on a local socket beside it;
// a later copy finds the lock taken, asks the first through the socket to
// bring its window to the front (or, started as "quizassist --search", to
// search), and ends. The lock goes with the process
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

// The display this process belongs to: WAYLAND_DISPLAY where set (a Wayland
// session; its DISPLAY, if any, is the session's X server for older
// programs), else DISPLAY; empty for none.
std::string InstanceDisplay();

// What a later copy asks the running one.
enum class InstanceRequest {
  kShow,    // bring the window to the front
  kSearch,  // search, as a click on the search button does
};

enum class InstanceAnswer {
  kAnswered,  // the running copy took the request
  kNoCopy,    // no copy runs (or the one that ran has ended)
  kNoAnswer,  // a copy holds the lock but did not answer in time
};

// Hands `request` to the copy running as instance `name` in `folder`, without
// claiming the instance. A copy may still be starting (its lock taken, its
// socket not listening yet), so this tries again until `patience` has
// passed; it ends at once when the lock is free. `activationToken` (for
// kShow) is the token the desktop gave this process to raise a window with
// (XDG_ACTIVATION_TOKEN on Wayland), handed on since only it lets the
// running copy come to the front there.
InstanceAnswer AskRunningCopy(const std::string& folder, const std::string& name,
                              InstanceRequest request, std::chrono::milliseconds patience,
                              const std::string& activationToken = {});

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
  // waits for its answer (AskRunningCopy). False when no copy of this user
  // answered, at once when the lock has become free (the running copy
  // ended): a new SingleInstance may then be the first.
  bool AskToShow(std::chrono::milliseconds patience, const std::string& activationToken = {}) const;

  // For kFirst: later copies get no answer from now on (the window has
  // closed and this copy is ending; they should wait for it to end rather
  // than bring back a window that is going away).
  void StopAnswering();

 signals:
  // A later copy asked this one to bring its window to the front, with the
  // desktop's activation token when it had one.
  void showRequested(const QString& activationToken);
  // A later copy ("quizassist --search") asked this one to search.
  void searchRequested();

 private:
  void OnNewConnection();

  std::string folder_;
  std::string name_;
  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  Role role_ = Role::kUnguarded;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace qa
