// A Wayland desktop session of a test's own, for tests of what the program
// does on Wayland: a headless sway (one output, software rendering, windows
// floating at their own size, no XWayland), a D-Bus session bus, PipeWire
// with WirePlumber, and the desktop portal with its wlroots backend only
// (which casts the output without asking; on this compositor it needs the
// test-only library screencopy_dmabuf_shim.c).
//
// Sway refuses to run as root: as root the session runs as the unprivileged
// user "nobody" inside a PID and mount namespace of its own (made with
// unshare), as another user inside a user namespace too. Everything started
// in it, by the session or by Command/Run, ends with the session (the
// namespace's first process ends, and the kernel ends the rest). One session
// runs at a time on the machine (a lock under /tmp): a second waits.
//
//   WaylandSession session;
//   ASSERT_TRUE(session.Running()) << session.Failure();
//   ChildProcess app(session.Command({"/path/quizassist-scenario", ...},
//                                    {{"QT_QPA_PLATFORM", "wayland"}}));
//   session.Swaymsg("[app_id=scrcpy] move position 700 0");
//   session.Wtype({"-k", "F9"});
//
// Files handed to processes inside (pictures, key files, outputs) go below
// Folder(), which the session's user owns. QA_KEEP_WAYLAND_SESSION=1 in the
// environment keeps the session's folder, its logs included, after the end.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qa::test {

class ChildProcess;

class WaylandSession {
 public:
  struct Options {
    int width = 1280;
    int height = 1024;
    // Start the desktop portal with its wlroots backend; without, D-Bus is
    // kept from starting it, as on a desktop that has none.
    bool portal = true;
  };

  WaylandSession();
  explicit WaylandSession(const Options& options);
  ~WaylandSession();  // ends every process of the session, removes its files
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  bool Running() const { return running_; }
  // Why it did not start, with the session's logs.
  std::string Failure() const;

  // A folder the session's user may write to, removed with the session.
  const std::string& Folder() const { return work_; }
  // What a client of the session finds in its environment (WAYLAND_DISPLAY,
  // XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, SWAYSOCK, HOME, ...).
  const std::map<std::string, std::string>& Environment() const { return environment_; }

  // The command line that runs `command` inside the session as its user,
  // with the session's environment, the test's sanitizer and Qt settings
  // (QT_*, QTWEBENGINE_*, *SAN_OPTIONS) and `extra` on top: for
  // ChildProcess, ProgramProcess or RunScenarioCommand.
  std::vector<std::string> Command(const std::vector<std::string>& command,
                                   const std::map<std::string, std::string>& extra = {}) const;
  // Runs `command` inside to its end: its exit status as waitpid gives it,
  // its output (stdout and stderr).
  int Run(const std::vector<std::string>& command, std::string* output = nullptr,
          const std::map<std::string, std::string>& extra = {}) const;
  // A sway command (swaymsg), e.g. "[app_id=scrcpy] move position 700 0".
  int Swaymsg(const std::string& command, std::string* output = nullptr) const;
  // Keys typed with wtype to the window that has the focus, e.g.
  // {"-M", "ctrl", "-k", "F9", "-m", "ctrl"}.
  int Wtype(const std::vector<std::string>& arguments) const;

  // Starts the portal and its backend (when the session began without) and
  // waits until both answer; ends them. False when they did not.
  bool StartPortal();
  bool StopPortal();

  // The logs of sway, D-Bus, PipeWire, WirePlumber and the portal.
  std::string Logs() const;

 private:
  bool Tell(const std::string& command);

  int lock_ = -1;
  std::string folder_, work_;
  std::unique_ptr<ChildProcess> session_;
  pid_t inside_ = -1;  // the namespace's first process, as this process sees it
  bool asRoot_ = false;
  std::map<std::string, std::string> environment_;
  bool running_ = false;
  std::string failure_;
};

}  // namespace qa::test
