/*
 * Asks sway for its window tree over the IPC socket named by SWAYSOCK and picks one window out of
 * it. SwayTree sends a get_tree request with an empty payload, then reads the reply header and
 * exactly the payload length it announces, giving empty bytes on any failure. FindInSwayTree
 * parses that JSON, and CollectViews walks it depth first, passing each output's rectangle down to
 * the visible leaf windows beneath it. The match then looks through those windows in tree order,
 * skipping this process's own, and tries class or instance before title. FindSwayWindow joins the
 * two steps.
 */
#include "capture/sway_windows.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "capture/mirror_window.h"

namespace qa {

namespace {

constexpr char kMagic[] = "i3-ipc";
// sizeof counts the terminating NUL, which the wire header does not carry, so one is taken off.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::uint32_t kGetTree = 4;
// Each poll before a read waits at most this long, so a silent socket fails the read instead of
// hanging; a reply that trickles in can take longer in total.
constexpr int kPatienceMs = 500;

// Owns the descriptor and closes it when the scope ends, so every early return in SwayTree
// releases it; copying is deleted so it is never closed twice, and a negative descriptor from a
// failed socket() is left alone.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Loops because send may take fewer bytes than asked; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and a return of 0 or less gives false.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Polls before every read, so the timeout applies to each chunk; a read of 0 (peer closed) or an
// error gives false.
bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, kPatienceMs) <= 0) return false;
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The reply of sway to get_tree; empty when it does not answer.
QByteArray SwayTree() {
  const char* path = std::getenv("SWAYSOCK");
  // sun_path needs room for the terminating NUL, so the length must be strictly smaller; this
  // keeps the strcpy below inside the array.
  if (path == nullptr || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return {};
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  // The header: the magic, the payload's length and the message type, both
  // in the machine's byte order.
  char header[kMagicSize + 8];
  std::memcpy(header, kMagic, kMagicSize);
  // get_tree carries no payload, so the length field is zero.
  const std::uint32_t length = 0, type = kGetTree;
  std::memcpy(header + kMagicSize, &length, 4);
  std::memcpy(header + kMagicSize + 4, &type, 4);
  if (!WriteAll(socket.get(), header, sizeof header)) return {};
  // The header buffer is reused for the reply's header; only its magic is checked, not the type
  // field.
  if (!ReadAll(socket.get(), header, sizeof header) ||
      std::memcmp(header, kMagic, kMagicSize) != 0) {
    return {};
  }
  std::uint32_t replyLength = 0;
  std::memcpy(&replyLength, header + kMagicSize, 4);
  // A length above 64 << 20 bytes (64 MiB) is refused before anything is allocated for it.
  if (replyLength > (64u << 20)) return {};
  QByteArray reply(static_cast<qsizetype>(replyLength), '\0');
  if (!ReadAll(socket.get(), reply.data(), replyLength)) return {};
  return reply;
}

// Missing fields read as 0.
ScreenRect RectOf(const QJsonValue& value) {
  const QJsonObject r = value.toObject();
  return {r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt()};
}

// instance and pid only serve matching and exclusion; just window is returned.
struct View {
  SwayWindow window;
  std::string instance;
  long long pid = 0;
};

// Every visible window of the tree, with the output it is on.
void CollectViews(const QJsonObject& node, const ScreenRect& output, std::vector<View>& views) {
  // An output node sets the rectangle that its whole subtree inherits; other nodes pass the one
  // they received.
  const ScreenRect here =
      node["type"].toString() == QStringLiteral("output") ? RectOf(node["rect"]) : output;
  // A window is a con or floating_con that has a pid and no tiled children.
  const bool isView = node.contains(QStringLiteral("pid")) &&
                      (node["type"].toString() == QStringLiteral("con") ||
                       node["type"].toString() == QStringLiteral("floating_con")) &&
                      node["nodes"].toArray().isEmpty();
  if (isView && node["visible"].toBool()) {
    View view;
    const ScreenRect rect = RectOf(node["rect"]);
    const ScreenRect inner = RectOf(node["window_rect"]);
    // window_rect is relative to the container's rect, so the offsets add: rect.x 100 and
    // window_rect.x 2 give area.x 102, with the size taken from window_rect.
    view.window.area = {rect.x + inner.x, rect.y + inner.y, inner.width, inner.height};
    view.window.output = here;
    const QJsonObject x11 = node["window_properties"].toObject();
    // Under XWayland app_id is not a string, so the X11 class is used.
    view.window.appId = node["app_id"].isString() ? node["app_id"].toString().toStdString()
                                                  : x11["class"].toString().toStdString();
    view.instance = x11["instance"].toString().toStdString();
    view.window.title = node["name"].toString().toStdString();
    view.pid = node["pid"].toInteger();
    views.push_back(std::move(view));
  }
  // Floating children are visited after tiled ones, so tiled windows come earlier in the order
  // that decides ties.
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node[QLatin1String(children)].toArray()) {
      CollectViews(child.toObject(), here, views);
    }
  }
}

}  // namespace

std::optional<SwayWindow> FindInSwayTree(std::string_view treeJson, std::string_view name,
                                         long long ownPid) {
  const QJsonDocument tree =
      QJsonDocument::fromJson(QByteArray(treeJson.data(), static_cast<qsizetype>(treeJson.size())));
  // Text that is not JSON, or whose top level is not an object, finds nothing.
  if (!tree.isObject()) return std::nullopt;
  std::vector<View> views;
  CollectViews(tree.object(), {}, views);
  // The first window in tree order that is not this process's and that passes the test.
  auto find = [&](const std::function<bool(const View&)>& matches) -> std::optional<SwayWindow> {
    for (const View& view : views) {
      if (view.pid != ownPid && matches(view)) return view.window;
    }
    return std::nullopt;
  };
  // An empty name never matches, so the fixed fallback names cannot match windows that have no
  // class.
  auto hasClass = [](const View& v, std::string_view n) {
    return !n.empty() && (v.window.appId == n || v.instance == n);
  };
  auto titleContains = [](const View& v, std::string_view part) {
    return !part.empty() && v.window.title.find(part) != std::string::npos;
  };
  if (!name.empty()) {
    // The class pass covers every window before any title is tried, so a class match late in the
    // tree beats a title match earlier.
    if (auto found = find([&](const View& v) { return hasClass(v, name); })) return found;
    return find([&](const View& v) { return titleContains(v, name); });
  }
  if (auto found = find([&](const View& v) { return hasClass(v, "CHWindow"); })) return found;
  // The title and class tests share one pass, so whichever such window comes first in the tree
  // wins.
  return find(
      [&](const View& v) { return titleContains(v, kUxPlayTitle) || hasClass(v, kScrcpyClass); });
}

std::optional<SwayWindow> FindSwayWindow(std::string_view name) {
  const QByteArray tree = SwayTree();
  if (tree.isEmpty()) return std::nullopt;
  return FindInSwayTree(std::string_view(tree.constData(), static_cast<std::size_t>(tree.size())),
                        name, static_cast<long long>(::getpid()));
}

}  // namespace qa
