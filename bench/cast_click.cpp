// From the click to the picture in a Wayland session: the receiver's
// picture taken through the desktop's screen cast (the newest frame copied
// out of the buffer the stream holds; the receiver's rectangle asked of sway
// and cut out; the BMP made), as a search takes it. And what the cast
// costs between searches: the process's CPU ticks over 20 s with the cast set
// up and no search.
//
// Starts a Wayland session of its own (as the tests do: headless sway,
// PipeWire, the portal with its wlroots backend) with a receiver showing a
// phone card, and runs itself inside it:
//   build/release/bench/cast_click [clicks]
//
// Two kinds of click, each `clicks` times (default 40), 150 ms apart:
//   unchanged   nothing on the screen changed since the last search (the
//               desktop then sends no new frame)
//   changed     the receiver showed another card 150 ms before the click;
//               the picture must show the new card
// It prints, for each, the median and 95th percentile of click -> picture.
#include <sys/times.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/receiver_source_cast.h"
#include "child_process.h"
#include "quiz_card.h"
#include "sample_cards.h"
#include "wayland_session.h"

namespace {

constexpr char kInside[] = "--inside";

// Runs the event loop for `ms`, as the program's window does between
// searches.
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Figures {
  double median = 0, p95 = 0;
  int failed = 0;
  int stale = 0;  // pictures that did not show the change made before the click
};

// `change` (when given) changes the receiver before each click.
Figures Measure(qa::ReceiverSource& source, int clicks, const std::function<void()>& change) {
  std::vector<double> ms;
  Figures figures;
  qa::Bytes previous = source.Shoot("").picture;
  for (int i = 0; i < clicks; ++i) {
    if (change) change();
    RunEvents(150);
    const auto start = std::chrono::steady_clock::now();
    qa::ReceiverShot shot = source.Shoot("");
    const auto end = std::chrono::steady_clock::now();
    if (shot.picture.empty() || !shot.problem.empty() || shot.receiver.windowClass != "scrcpy") {
      ++figures.failed;
      if (!shot.problem.empty()) std::fprintf(stderr, "cast_click: %s\n", shot.problem.c_str());
      continue;
    }
    if ((shot.picture != previous) != static_cast<bool>(change)) ++figures.stale;
    previous = std::move(shot.picture);
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  if (ms.empty()) return figures;
  std::sort(ms.begin(), ms.end());
  figures.median = ms[ms.size() / 2];
  figures.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  return figures;
}

long CpuTicks() {
  tms t{};
  ::times(&t);
  return static_cast<long>(t.tms_utime + t.tms_stime);
}

int Inside(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int clicks = std::stoi(argv[2]);
  const std::string cards[2] = {argv[3], argv[4]};
  // The receiver, right of where a program's window would stand.
  qa::test::ChildProcess receiver(
      {"env", "QT_QPA_PLATFORM=wayland", QA_WAYLAND_RECEIVER_PATH, "--image", cards[0]});
  std::string line;
  if (!receiver.ReadLine(line, 20000) || line != "ready") {
    std::fprintf(stderr, "cast_click: the receiver did not start\n");
    return 1;
  }
  auto source = qa::MakeScreenCastSource({});
  // The first picture: the cast set up, the stream connected.
  QElapsedTimer setup;
  setup.start();
  while (source->Shoot("").picture.empty() && setup.elapsed() < 10000) RunEvents(50);

  const Figures unchanged = Measure(*source, clicks, {});
  int shown = 0;
  const Figures changed = Measure(*source, clicks, [&] {
    shown = 1 - shown;
    receiver.WriteLine("image " + cards[shown]);
    receiver.ReadLine(line, 5000);
  });

  // Between searches: nothing should run.
  RunEvents(1000);
  const long before = CpuTicks();
  RunEvents(20000);
  const long ticks = CpuTicks() - before;

  std::printf(
      "click -> picture, nothing changed: median %.1f ms, p95 %.1f ms (%d failed, %d changed)\n",
      unchanged.median, unchanged.p95, unchanged.failed, unchanged.stale);
  std::printf(
      "click -> picture, receiver changed: median %.1f ms, p95 %.1f ms (%d failed, %d stale)\n",
      changed.median, changed.p95, changed.failed, changed.stale);
  std::printf("CPU between searches, cast set up: %ld ticks in 20 s (%ld ticks a second)\n", ticks,
              ::sysconf(_SC_CLK_TCK));
  receiver.WriteLine("quit");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kInside) return Inside(argc, argv);
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  qa::test::WaylandSession session;
  if (!session.Running()) {
    std::fprintf(stderr, "cast_click: no Wayland session: %s\n", session.Failure().c_str());
    return 1;
  }
  // Two phone cards at twice their size, as a phone-sized receiver shows them.
  {
    static int qtArgc = 3;
    static char arg0[] = "cast_click", arg1[] = "-platform", arg2[] = "offscreen";
    static char* qtArgv[] = {arg0, arg1, arg2, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const auto samples = qa::test::AllSampleCards();
    for (int i = 0; i < 2; ++i) {
      const std::string path = session.Folder() + "/card" + std::to_string(i) + ".png";
      qa::test::SaveQuizCard(samples[i]->card, QString::fromStdString(path), 2);
      std::filesystem::permissions(path, std::filesystem::perms::others_read,
                                   std::filesystem::perm_options::add);
    }
  }
  session.Swaymsg("for_window [app_id=\"scrcpy\"] move position 700 100");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  qa::test::ChildProcess inside(
      session.Command({self, kInside, std::to_string(clicks), session.Folder() + "/card0.png",
                       session.Folder() + "/card1.png"}));
  std::string line;
  while (inside.ReadLine(line, 120000)) std::printf("%s\n", line.c_str());
  const int status = inside.Finish(10000);
  if (!WIFEXITED(status))
    std::fprintf(stderr, "cast_click: the run inside the session ended by signal %d\n",
                 WTERMSIG(status));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
