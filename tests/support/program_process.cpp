/*
 * Starts a program with fork and execve, in the environment, folder, user and output file that a
 * ProgramStart gives, and reaps it through WaitForChild. The exit status, once seen, is kept in
 * status_, so Running, WaitForExit and the destructor never wait for the same child twice.
 * FileText and RunCommand read a file or a shell command's output whole.
 */
#include "program_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_wait.h"

namespace qa::test {

ProgramProcess::ProgramProcess(const ProgramStart& start) {
  if (start.argv.empty()) return;
  std::vector<std::string> environment;
  for (const auto& [name, value] : start.environment) environment.push_back(name + "=" + value);
  // These are built before fork, so the child only hands the pointers to execve.
  std::vector<char*> argv, envp;
  for (const std::string& a : start.argv) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const int out = ::open(start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  // This makes the output file belong to the user the program will run as.
  if (start.user && ::geteuid() == 0) (void)::fchown(out, *start.user, *start.user);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only system calls from here on: the test may run threads.
    const int null = ::open("/dev/null", O_RDONLY);
    // Exit code 126 marks a failure while setting up the child, and 127 below marks a failed
    // execve.
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    if (start.user && ::geteuid() == 0) {
      const gid_t group = *start.user;
      // The order is groups, then the group, then the user, because once setuid drops root the
      // other two calls are refused.
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*start.user) != 0) {
        ::_exit(126);
      }
    }
    if (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  if (pid > 0) pid_ = pid;
}

ProgramProcess::~ProgramProcess() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(10));
  }
}

bool ProgramProcess::Running() {
  return pid_ > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds limit) {
  // A status already taken is returned as it stands, and nothing is waited for when no child was
  // started.
  if (status_ || pid_ <= 0) return status_;
  status_ = WaitForChild(pid_, limit);
  return status_;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunCommand(const std::string& command, std::string* output) {
  // Appending 2>&1 makes the shell send stderr into the same pipe, so the output interleaves both
  // streams; the status is pclose's wait status, or -1 when popen fails.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  std::string text;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    text.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = std::move(text);
  return status;
}

}  // namespace qa::test
