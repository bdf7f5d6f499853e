/*
 * Starts a private Wayland session for a test, runs commands inside it and tears it down again.
 * The constructor takes a machine-wide lock, makes a temporary folder and starts the session
 * script under unshare in new PID and mount namespaces. It then reads the script's output line by
 * line, collecting "env NAME=VALUE" lines into environment_ until "ready". Afterwards Command
 * builds an nsenter line aimed at the namespace's first process, Run hands that line to a shell,
 * and Tell sends one-line orders on the script's stdin. running_ becomes true only at the end of a
 * constructor whose every step succeeded; otherwise failure_ holds the first reason.
 */
#include "wayland_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "program_process.h"

extern char** environ;

namespace qa::test {

namespace {

// The exclusive flock on this file is held from the constructor until the destructor closes it, so
// a second session's constructor blocks in flock until the first is gone.
constexpr char kLockPath[] = "/tmp/quizassist-wayland-session.lock";
// The unprivileged user a session started as root runs as.
constexpr char kNobody[] = "65534";
// How long starting may take: sway, the bus, PipeWire and the portal each
// answer within a second or two even on a loaded machine.
constexpr int kStartMs = 60000;

// The test's own settings that processes inside the session follow too.
bool PassesInside(const std::string& name) {
  // A prefix test: "TSAN_OPTIONS" and "QTWEBENGINE_CHROMIUM_FLAGS" pass, "PATH" does not.
  for (const char* prefix : {"QT_", "QTWEBENGINE_", "TSAN_", "ASAN_", "UBSAN_", "LSAN_"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// A file that is missing or cannot be read gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

WaylandSession::WaylandSession() : WaylandSession(Options{}) {}

WaylandSession::WaylandSession(const Options& options) {
  asRoot_ = ::geteuid() == 0;
  // A failure here still leaves lock_ as it is, and the destructor closes it when it is open.
  lock_ = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
    failure_ = std::string("cannot lock ") + kLockPath;
    return;
  }
  ::fchmod(lock_, 0666);  // other users' tests take the same lock
  // mkdtemp replaces the XXXXXX in place, so folder_ receives the unique name.
  char folder[] = "/tmp/qa-wayland.XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    failure_ = "cannot make the session's folder";
    return;
  }
  ::chmod(folder, 0755);
  folder_ = folder;
  work_ = folder_ + "/work";

  // Only a non-root caller needs a user namespace to create PID and mount namespaces. --fork makes
  // the script a child of unshare, and --kill-child ends it when unshare ends. The script gets the
  // folder, the uid and gid to run as ("-" keeps the current user), the output size, the shim
  // library and the portal choice.
  std::vector<std::string> argv = {"unshare"};
  if (!asRoot_) argv.insert(argv.end(), {"--user", "--map-current-user"});
  argv.insert(
      argv.end(),
      {"--pid", "--mount", "--mount-proc", "--fork", "--kill-child", QA_WAYLAND_SESSION_SCRIPT,
       folder_, asRoot_ ? kNobody : "-", asRoot_ ? kNobody : "-", std::to_string(options.width),
       std::to_string(options.height), QA_SCREENCOPY_SHIM, options.portal ? "portal" : "noportal"});
  session_ = std::make_unique<ChildProcess>(argv);
  if (!session_->Running()) {
    failure_ = "cannot run unshare";
    return;
  }
  std::string line;
  // Each ReadLine waits up to kStartMs for one line, so the limit applies to each line and not to
  // the whole start. Any line that is neither "env ..." nor "ready" is taken as the script's error
  // message.
  while (session_->ReadLine(line, kStartMs)) {
    if (line.rfind("env ", 0) == 0) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) {
        // For "env WAYLAND_DISPLAY=wayland-1" the name is the text from offset 4 up to the first
        // '=', and the value is everything after it. Lines with no '=' are dropped.
        environment_[line.substr(4, equals - 4)] = line.substr(equals + 1);
      }
    } else if (line == "ready") {
      break;
    } else {
      failure_ = line;
      return;
    }
  }
  // This also catches the loop ending because ReadLine failed before "ready" arrived.
  if (line != "ready") {
    failure_ = "the session did not start in time";
    return;
  }
  // The namespace's first process: the child of unshare.
  const std::string pid = std::to_string(session_->Pid());
  // /proc/<pid>/task/<pid>/children lists the child pids of unshare's thread. The first one is the
  // forked script, the namespace's first process. If the file is empty, inside_ stays -1.
  std::istringstream children(ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
  children >> inside_;
  if (inside_ <= 0) {
    failure_ = "cannot find the session's namespace";
    return;
  }
  running_ = true;
}

// The session ends before its folder is removed, so nothing inside it is still writing there.
WaylandSession::~WaylandSession() {
  // Its stdin closed, the session's script ends, and with it the namespace.
  if (session_) session_->Finish(10000);
  session_.reset();
  // QA_KEEP_WAYLAND_SESSION=1 keeps the folder, logs included, for a look.
  const char* keep = std::getenv("QA_KEEP_WAYLAND_SESSION");
  if (!folder_.empty() && (keep == nullptr || std::string(keep) != "1")) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // The lock is released last, so a waiting session starts only after this one's processes and
  // files are gone.
  if (lock_ >= 0) ::close(lock_);
}

std::string WaylandSession::Failure() const {
  return failure_ + "\n" + Logs();
}

std::string WaylandSession::Logs() const {
  std::string logs;
  std::error_code error;
  // With an error code a missing logs folder gives an empty result instead of throwing. The order
  // of entries is whatever the directory listing gives.
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/logs", error)) {
    logs += "== " + entry.path().filename().string() + "\n" + ReadFile(entry.path());
  }
  return logs;
}

std::vector<std::string> WaylandSession::Command(
    const std::vector<std::string>& command,
    const std::map<std::string, std::string>& extra) const {
  // Enters the PID and mount namespaces of inside_. As root, setpriv then drops to the
  // unprivileged ids. As another user, nsenter also joins the user namespace and keeps the current
  // credentials.
  std::vector<std::string> argv = {"nsenter", "--target", std::to_string(inside_), "--pid",
                                   "--mount"};
  if (asRoot_) {
    argv.insert(argv.end(), {"--", "setpriv", std::string("--reuid=") + kNobody,
                             std::string("--regid=") + kNobody, "--clear-groups"});
  } else {
    argv.insert(argv.end(), {"--user", "--preserve-credentials"});
  }
  argv.insert(argv.end(), {"--", "env", "-i"});
  // Precedence, lowest first: the session's environment, the test's own QT_/sanitizer variables,
  // then `extra`. env -i starts from nothing, so only these reach the command.
  std::map<std::string, std::string> variables = environment_;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos && PassesInside(text.substr(0, equals))) {
      variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : extra) variables[name] = value;
  // A std::map is ordered, so the assignments appear sorted by name.
  for (const auto& [name, value] : variables) argv.push_back(name + "=" + value);
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

int WaylandSession::Run(const std::vector<std::string>& command, std::string* output,
                        const std::map<std::string, std::string>& extra) const {
  std::string line;
  // Each word is single-quoted for the shell, with every ' written as '\''. For example, it's
  // becomes 'it'\''s'.
  for (const std::string& word : Command(command, extra)) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += quoted + "' ";
  }
  return RunCommand(line + "2>&1", output);
}

int WaylandSession::Swaymsg(const std::string& command, std::string* output) const {
  return Run({"swaymsg", command}, output);
}

int WaylandSession::Wtype(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"wtype"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Run(command);
}

bool WaylandSession::Tell(const std::string& command) {
  std::string answer;
  // Needs a started session; each order waits up to kStartMs for one answer line, and only "ok"
  // counts as success.
  return running_ && session_->WriteLine(command) && session_->ReadLine(answer, kStartMs) &&
         answer == "ok";
}

bool WaylandSession::StartPortal() {
  return Tell("portal-start");
}

bool WaylandSession::StopPortal() {
  return Tell("portal-stop");
}

}  // namespace qa::test
