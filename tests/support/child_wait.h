// Waiting for a child process to end, with a time limit.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace qa::test {

// Waits until child `pid` has ended, at most `limit`, and reaps it: its
// status as waitpid gives it, or nothing while it still runs. The wait sleeps
// on a pidfd of the child, which becomes readable as the child ends.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  if (limit.count() <= 0) return std::nullopt;
  // Through syscall(): this glibc's <sys/pidfd.h> declares pidfd_open
  // without C linkage.
  const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (child < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ended{child, POLLIN, 0};
    const int ready =
        ::poll(&ended, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    break;
  }
  ::close(child);
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  return std::nullopt;
}

}  // namespace qa::test
