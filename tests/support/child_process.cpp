/*
 * Runs a command as a child process with pipes to its stdin and stdout, lets a test write lines to
 * it and read lines back within a time limit, and reaps it. When construction fails, pid_, in_ and
 * out_ are not set, so the other methods find no child or pipe. ReadLine keeps unread bytes in
 * buffered_ between calls. Finish, which the destructor also calls, closes stdin first, waits for
 * the child, and kills it only if it outlives the limit.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "child_wait.h"

namespace qa::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the executed program, while the copies dup2
  // makes are not close-on-exec and so survive as its stdin and stdout.
  if (argv.empty() || pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    execvp(args[0], args.data());
    // Exit status 127 marks a failed exec, and _exit skips the exit handlers the child copied from
    // the parent.
    _exit(127);
  }
  // The parent drops the child's ends, so reading out_ sees end of file once the child and its
  // descendants have closed stdout.
  close(toChild[0]);
  close(fromChild[1]);
  if (pid < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return;
  }
  signal(SIGPIPE, SIG_IGN);  // a child that died must not take the test with it
  pid_ = pid;
  in_ = toChild[1];
  out_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
  Finish(2000);
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (in_ < 0) return false;
  const std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(in_, data.data() + done, data.size() - done);
    // A failed or empty write gives false, and a short write loops for the rest; with SIGPIPE
    // ignored, a dead reader yields an error here instead of a signal.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return true;
    }
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is recomputed on each pass, so repeated polls share one limit: with 1000
    // ms given and 300 ms spent, the next poll waits at most 700.
    if (left.count() <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    // End of file or a read error ends the read, and a partial line without its newline stays in
    // buffered_.
    if (n <= 0) return false;
    buffered_.append(buffer, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Finish(int timeoutMs) {
  // Closing stdin first lets a child that reads until end of input exit on its own within the
  // limit.
  if (in_ >= 0) close(in_);
  in_ = -1;
  int status = -1;
  if (pid_ > 0) {
    if (const std::optional<int> ended = WaitForChild(pid_, std::chrono::milliseconds(timeoutMs))) {
      status = *ended;
    } else {
      // After the limit, SIGKILL and a blocking waitpid still reap the child, and the status says
      // it was killed.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
  return status;
}

}  // namespace qa::test
