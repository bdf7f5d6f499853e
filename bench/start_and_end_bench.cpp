// How quickly the program comes and goes, as a player sees it on an X server
// of its own: from the start to its window, from SIGTERM, SIGINT or SIGHUP to
// the end of the process (the window closed and the keys saved; a logout
// gives a program a few seconds at most), and a second start that brings the
// running window to the front and ends.
//
// The program is a copy of this build's quizassist in a temporary folder (a
// portable copy: its key file lies beside it).
//   build/release/bench/start_and_end
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "private_x_server.h"
#include "program_process.h"
#include "x_player.h"

namespace qa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Setting {
  PrivateXServer server;
  fs::path folder;
  std::unique_ptr<XPlayer> player;

  Setting() {
    char pattern[] = "/tmp/qa-start-and-end-XXXXXX";
    folder = ::mkdtemp(pattern);
    fs::copy_file(QA_PROGRAM_PATH, folder / "quizassist");
    player = std::make_unique<XPlayer>();
  }
  ~Setting() { fs::remove_all(folder); }

  ProgramStart Start() const {
    ProgramStart start;
    start.argv = {(folder / "quizassist").string()};
    start.environment = {{"PATH", "/usr/bin:/bin"},
                         {"DISPLAY", server.Display()},
                         {"HOME", folder.string()},
                         {"XDG_RUNTIME_DIR", folder.string()},
                         {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                         {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}};
    start.folder = folder.string();
    start.output = (folder / "output.txt").string();
    return start;
  }
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StartToWindow(benchmark::State& state) {
  Setting& s = TheSetting();
  for (auto _ : state) {
    const auto start = Clock::now();
    ProgramProcess program(s.Start());
    if (s.player->WaitForWindowOf(program.Pid(), 60s, 0ms) == 0) {
      state.SkipWithError("no window");
      break;
    }
    state.SetIterationTime(SecondsSince(start));
    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit(10s);
  }
}
BENCHMARK(BM_StartToWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SignalToEnd(benchmark::State& state) {
  Setting& s = TheSetting();
  const int signal = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ProgramProcess program(s.Start());
    if (s.player->WaitForWindowOf(program.Pid(), 60s) == 0) {
      state.SkipWithError("no window");
      break;
    }
    const auto sent = Clock::now();
    ::kill(program.Pid(), signal);
    if (!program.WaitForExit(10s)) {
      state.SkipWithError("still running 10 s after the signal");
      break;
    }
    state.SetIterationTime(SecondsSince(sent));
  }
}
BENCHMARK(BM_SignalToEnd)
    ->ArgName("signal")
    ->Arg(SIGTERM)
    ->Arg(SIGINT)
    ->Arg(SIGHUP)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_SecondStart(benchmark::State& state) {
  Setting& s = TheSetting();
  ProgramProcess first(s.Start());
  if (s.player->WaitForWindowOf(first.Pid(), 60s) == 0) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    ProgramProcess second(s.Start());
    if (!second.WaitForExit(30s)) {
      state.SkipWithError("the second copy keeps running");
      break;
    }
    state.SetIterationTime(SecondsSince(start));
  }
  ::kill(first.Pid(), SIGTERM);
  first.WaitForExit(10s);
}
BENCHMARK(BM_SecondStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qa::test

BENCHMARK_MAIN();
