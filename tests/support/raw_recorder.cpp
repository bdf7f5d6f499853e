/*
 * An accept thread polls the listening socket and starts one worker thread per connection, running
 * Serve. Serve cuts the byte stream into requests, records each under mutex_ and signals changed_,
 * then sends the responder's reply and keeps, closes, resets or stalls the connection as the reply
 * says. The test's waits sleep on the same condition variable. The destructor sets stopping_,
 * which every poll and pause sees within kPollMs or at once, and then joins the threads.
 */
#include "raw_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace qa::test {

namespace {

// Each loop wakes at least this often to look at stopping_, which bounds how long the destructor
// waits for the threads.
constexpr int kPollMs = 20;

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    // Only ASCII letters are folded; other bytes must match exactly.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

// The value of a "Name: value" line when the line carries that name.
bool HeaderValue(std::string_view line, std::string_view name, std::string& value) {
  // The colon must come right after the name, so "Host" matches "host: a" but not "Hostname: a" or
  // "Host : a"; the length test keeps the index in range.
  if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithIgnoreCase(line, name)) {
    return false;
  }
  // For "Host:  a\t", the value is "a"; a line with only blanks after the colon gives an empty
  // value.
  value = Trim(line.substr(name.size() + 1));
  return true;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test; a short send loops on the rest.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::string RecordedRequest::RequestLine() const {
  return head.substr(0, head.find("\r\n"));
}

std::vector<std::string> RecordedRequest::HeaderLines() const {
  std::vector<std::string> lines;
  // Lines start after the request line and stop at the empty line. For "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n" this gives just "Host: a".
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    std::size_t start = pos + 2;
    pos = head.find("\r\n", start);
    if (pos == std::string::npos || pos == start) break;
    lines.push_back(head.substr(start, pos - start));
  }
  return lines;
}

std::string RecordedRequest::Header(std::string_view name) const {
  std::string value;
  for (const std::string& line : HeaderLines()) {
    if (HeaderValue(line, name, value)) return value;
  }
  return {};
}

int RecordedRequest::HeaderCount(std::string_view name) const {
  int count = 0;
  std::string value;
  for (const std::string& line : HeaderLines()) count += HeaderValue(line, name, value) ? 1 : 0;
  return count;
}

RawReply RawReply::Response(std::string_view statusLine, const std::vector<std::string>& headers,
                            std::string_view body) {
  RawReply reply;
  reply.bytes.append(statusLine).append("\r\n");
  bool lengthGiven = false;
  for (const std::string& line : headers) {
    reply.bytes.append(line).append("\r\n");
    // Either header counts as a given length, so a chunked reply gets no Content-Length added.
    lengthGiven = lengthGiven || StartsWithIgnoreCase(line, "content-length:") ||
                  StartsWithIgnoreCase(line, "transfer-encoding:");
  }
  if (!lengthGiven) reply.bytes.append("Content-Length: " + std::to_string(body.size()) + "\r\n");
  reply.bytes.append("\r\n").append(body);
  return reply;
}

RawRecorder::RawRecorder(RawResponder responder)
    : responder_(responder ? std::move(responder) : RawResponder([](const RecordedRequest&) {
        return RawReply::Ok("ok");
      })) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return;
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the address lets the kernel choose an ephemeral port, which getsockname then reads
  // back. On failure port_ stays 0, so Ok() is false and no thread starts.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 128) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listenFd_ and port_ are final.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawRecorder::~RawRecorder() {
  {
    std::lock_guard lock(mutex_);
    // Setting this under the lock keeps a waiter from missing it between checking its condition
    // and going to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  // The accept thread is joined first because it alone adds to workers_; after that, the vector no
  // longer changes while the workers are joined.
  if (acceptThread_.joinable()) acceptThread_.join();
  for (std::thread& worker : workers_) worker.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::vector<RecordedRequest> RawRecorder::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest RawRecorder::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

int RawRecorder::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

template <typename Condition>
bool RawRecorder::WaitUntil(std::chrono::milliseconds limit, Condition condition) const {
  std::unique_lock lock(mutex_);
  // The predicate form ignores spurious wakeups and, at the limit, returns the condition's value
  // at that moment.
  return changed_.wait_for(lock, limit, condition);
}

bool RawRecorder::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  return WaitUntil(limit, [&] { return requests_.size() >= n; });
}

bool RawRecorder::WaitForConnections(int n, std::chrono::milliseconds limit) const {
  return WaitUntil(limit, [&] { return connections_ >= n; });
}

bool RawRecorder::PauseUnlessStopping(std::chrono::milliseconds duration) const {
  // This is true when the whole duration passed; a zero duration returns at once, and is true
  // unless the recorder is stopping.
  return !WaitUntil(duration, [this] { return Stopping(); });
}

void RawRecorder::AcceptLoop() {
  while (!Stopping()) {
    pollfd waiting{listenFd_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int connection = 0;
    {
      std::lock_guard lock(mutex_);
      // The number is taken under the lock and handed to the worker, so each request carries the
      // connection it came on.
      connection = ++connections_;
    }
    changed_.notify_all();
    workers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

void RawRecorder::Serve(int fd, int connection) {
  // Reads until `buffer` holds `needed` bytes; false at the end of the stream
  // or when the recorder stops.
  std::string buffer;
  // Each call appends at most one chunk and returns true, and the loops below check again whether
  // enough bytes have arrived.
  auto readMore = [&]() {
    while (!Stopping()) {
      pollfd waiting{fd, POLLIN, 0};
      int ready = ::poll(&waiting, 1, kPollMs);
      if (ready < 0) return false;
      if (ready == 0) continue;
      char chunk[16384];
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    return false;
  };

  bool open = true;
  while (open && !Stopping()) {
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) {
        ::close(fd);
        return;
      }
    }
    RecordedRequest request;
    request.connection = connection;
    request.head = buffer.substr(0, headEnd + 4);
    // Bytes after this request stay in the buffer, so pipelined requests are parsed without
    // another read.
    buffer.erase(0, headEnd + 4);
    // A missing or non-numeric Content-Length reads as 0, so no body is awaited. If the connection
    // ends before the body is complete, the request is never recorded.
    std::size_t bodyLength = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    while (buffer.size() < bodyLength) {
      if (!readMore()) {
        ::close(fd);
        return;
      }
    }
    request.body = buffer.substr(0, bodyLength);
    buffer.erase(0, bodyLength);
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the reply is sent, so a test sees it even when the reply is
      // delayed or stalls.
      requests_.push_back(request);
    }
    changed_.notify_all();

    RawReply reply = responder_(request);
    // A stop during either pause, or a failed send, ends the connection without applying the
    // reply's End.
    if (!PauseUnlessStopping(reply.delay) || !SendAll(fd, reply.bytes) ||
        !PauseUnlessStopping(reply.pauseBeforeEnd)) {
      break;
    }
    switch (reply.end) {
      case RawReply::End::kKeepOpen:
        break;
      case RawReply::End::kClose:
        open = false;
        break;
      case RawReply::End::kReset: {
        // A zero linger time makes the close below send RST instead of an orderly FIN.
        linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        open = false;
        break;
      }
      case RawReply::End::kStall:
        PauseUnlessStopping(std::chrono::hours(1));
        open = false;
        break;
    }
  }
  ::close(fd);
}

int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding to port 0 reserves a free port. The socket is closed without listen, so connections
  // are refused until something else binds that port; the result is 0 on failure.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace qa::test
