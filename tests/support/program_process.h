// The program started as a player starts it: a clean environment of the
// test's choosing, its own working folder, optionally as another user, with
// its standard output and error going to a file the test reads afterwards.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qa::test {

struct ProgramStart {
  std::vector<std::string> argv;                   // argv[0] is the path to run
  std::map<std::string, std::string> environment;  // the whole environment
  std::string folder;                              // working folder
  std::string output;                              // file for stdout and stderr
  std::optional<uid_t> user;                       // run as this user and its group
};

class ProgramProcess {
 public:
  explicit ProgramProcess(const ProgramStart& start);
  ~ProgramProcess();  // kills it when it still runs
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // Its exit status as waitpid gives it; nothing when it has not ended
  // within `limit`.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The whole text of a file; empty when it cannot be read.
std::string FileText(const std::string& path);

// Runs a command line through /bin/sh and gives its exit status and output
// (stdout and stderr together).
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace qa::test
