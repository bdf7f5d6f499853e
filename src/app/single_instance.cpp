#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qa {

namespace {

// One line each way: the request ("show", "show <token>" or "search"),
// then the answer.
constexpr QByteArrayView kShowRequest = "show";
constexpr QByteArrayView kSearchRequest = "search";
constexpr QByteArrayView kShowAnswer = "shown\n";
constexpr QByteArrayView kSearchAnswer = "searching\n";
// Activation tokens are short printable texts; anything longer is no request.
constexpr int kLongestLine = 512;

bool IsOwnFolder(const char* path) {
  struct stat st {};
  return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// True when the process at the other end of the connected socket runs as
// this user.
bool PeerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Whether no process holds the lock at `path`: it can be taken (and is given
// back at once), or there is no lock file, so no copy ever ran here.
bool LockIsFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A token goes on the request line: printable ASCII without spaces only.
bool IsPlainToken(const std::string& token) {
  return token.size() < kLongestLine - 16 &&
         std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

std::string InstanceDisplay() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    if (const char* display = std::getenv(name); display != nullptr && *display != '\0') {
      return display;
    }
  }
  return {};
}

std::string InstanceName(uid_t uid, std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon != std::string_view::npos) {
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string_view::npos) display = display.substr(0, dot);
  }
  std::string name = "quizassist-" + std::to_string(uid) + "-";
  if (display.empty()) return name + "none";
  for (const char c : display) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == ':' || c == '_' || c == '-';
    name.push_back(plain ? c : '_');
  }
  return name;
}

std::string InstanceFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsOwnFolder(runtime)) return runtime;
  if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && temp[0] == '/') return temp;
  return "/tmp";
}

SingleInstance::SingleInstance(const std::string& folder, const std::string& name, QObject* parent)
    : QObject(parent),
      folder_(folder),
      name_(name),
      lockPath_(folder + "/" + name + ".lock"),
      socketPath_(folder + "/" + name + ".socket") {
  lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (lockFd_ < 0 || ::fstat(lockFd_, &st) != 0 || st.st_uid != ::geteuid()) return;
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) role_ = Role::kOther;
    return;
  }
  role_ = Role::kFirst;
  // The lock is ours, so a socket file left there belongs to a copy that
  // ended without removing it.
  const QString socketPath = QString::fromStdString(socketPath_);
  QLocalServer::removeServer(socketPath);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  server_->listen(socketPath);
}

SingleInstance::~SingleInstance() {
  server_.reset();  // closes and removes the socket
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::StopAnswering() {
  if (server_) server_->close();
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestLine) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kLongestLine).trimmed();
      const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' '));
      if (verb == kShowRequest) {
        emit showRequested(QString::fromLatin1(line.mid(verb.size()).trimmed()));
        socket->write(kShowAnswer.data(), kShowAnswer.size());
      } else if (line == kSearchRequest) {
        // Answered before the search runs: the asking copy ends at once.
        socket->write(kSearchAnswer.data(), kSearchAnswer.size());
        emit searchRequested();
      }
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::AskToShow(std::chrono::milliseconds patience,
                               const std::string& activationToken) const {
  return AskRunningCopy(folder_, name_, InstanceRequest::kShow, patience, activationToken) ==
         InstanceAnswer::kAnswered;
}

InstanceAnswer AskRunningCopy(const std::string& folder, const std::string& name,
                              InstanceRequest request, std::chrono::milliseconds patience,
                              const std::string& activationToken) {
  const std::string lockPath = folder + "/" + name + ".lock";
  const QString socketPath = QString::fromStdString(folder + "/" + name + ".socket");
  QByteArray line =
      (request == InstanceRequest::kSearch ? kSearchRequest : kShowRequest).toByteArray();
  if (request == InstanceRequest::kShow && !activationToken.empty() &&
      IsPlainToken(activationToken)) {
    line += ' ' + QByteArray::fromStdString(activationToken);
  }
  line += '\n';
  const QByteArrayView answer = request == InstanceRequest::kSearch ? kSearchAnswer : kShowAnswer;

  QElapsedTimer timer;
  timer.start();
  const auto left = [&] {
    return static_cast<int>(std::max<qint64>(0, patience.count() - timer.elapsed()));
  };
  do {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(left()) && PeerIsThisUser(socket)) {
      socket.write(line);
      while (socket.waitForReadyRead(left())) {
        if (socket.canReadLine()) {
          return socket.readLine(kLongestLine) == answer.toByteArray() ? InstanceAnswer::kAnswered
                                                                       : InstanceAnswer::kNoAnswer;
        }
      }
      return InstanceAnswer::kNoAnswer;
    }
    // The running copy may not listen yet (it is still starting), or not
    // any more (it is ending).
    if (LockIsFree(lockPath)) return InstanceAnswer::kNoCopy;
    QThread::msleep(50);
  } while (left() > 0);
  return InstanceAnswer::kNoAnswer;
}

}  // namespace qa
