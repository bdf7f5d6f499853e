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
#include <cerrno>
#include <cstdlib>

namespace qa {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
constexpr int kLongestLine = 64;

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

}  // namespace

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

bool SingleInstance::LockIsFree() const {
  const int fd = ::open(lockPath_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // gives the lock back at once
  return free;
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestLine) socket->abort();
        return;
      }
      if (socket->readLine(kLongestLine) == kShowRequest.toByteArray()) {
        emit showRequested();
        socket->write(kShowAnswer.data(), kShowAnswer.size());
      }
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::AskToShow(std::chrono::milliseconds patience) const {
  QElapsedTimer timer;
  timer.start();
  const auto left = [&] {
    return static_cast<int>(std::max<qint64>(0, patience.count() - timer.elapsed()));
  };
  do {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (socket.waitForConnected(left()) && PeerIsThisUser(socket)) {
      socket.write(kShowRequest.data(), kShowRequest.size());
      while (socket.waitForReadyRead(left())) {
        if (socket.canReadLine()) return socket.readLine(kLongestLine) == kShowAnswer.toByteArray();
      }
      return false;
    }
    // The running copy may not listen yet (it is still starting), or not
    // any more (it is ending).
    if (LockIsFree()) return false;
    QThread::msleep(50);
  } while (left() > 0);
  return false;
}

}  // namespace qa
