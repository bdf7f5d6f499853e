/*
 * Launches the fake_mirror program with the window kind, position, sizes and optional image as
 * arguments, then reads its first output line to learn the window ids. Later calls send one text
 * command per line and expect "ok" back. The constructor must run before Command or Close, since
 * both use the child process it creates, and the destructor calls Close.
 */
#include "fake_mirror_process.h"

#include <sys/wait.h>

#include <sstream>
#include <vector>

namespace qa::test {

std::string FakeMirrorPath() {
  return QA_FAKE_MIRROR_PATH;
}

FakeMirrorProcess::FakeMirrorProcess(const Options& options) {
  std::vector<std::string> argv = {FakeMirrorPath(),
                                   "--kind",
                                   options.kind,
                                   "--at",
                                   std::to_string(options.x),
                                   std::to_string(options.y),
                                   "--size",
                                   std::to_string(options.width),
                                   std::to_string(options.height),
                                   "--toolbar",
                                   std::to_string(options.toolbar)};
  if (!options.image.empty()) argv.push_back(options.image);
  process_ = std::make_unique<ChildProcess>(argv);
  std::string line;
  // A child that has died or printed nothing leaves ready_ false and the ids at 0.
  if (!process_->Running() || !process_->ReadLine(line)) return;
  std::istringstream words(line);
  std::string word;
  // Expects "ready <top> <picture> <toolbar>"; any other first word, or a missing or non-numeric
  // id, leaves ready_ false.
  ready_ = (words >> word >> topLevel_ >> picture_ >> toolbar_) && word == "ready";
}

FakeMirrorProcess::~FakeMirrorProcess() {
  Close();
}

bool FakeMirrorProcess::Command(const std::string& line) {
  std::string answer;
  return process_->WriteLine(line) && process_->ReadLine(answer) && answer == "ok";
}

bool FakeMirrorProcess::Close() {
  // Returns false without writing "quit" when the child is not running.
  if (!process_->Running()) return false;
  process_->WriteLine("quit");
  const int status = process_->Finish();
  // True only for a normal exit with status 0; a signal or a non-zero exit code gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qa::test
