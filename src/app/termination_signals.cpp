/*
 * Turns termination signals into a Qt signal: the constructor opens a non-blocking pipe, claims
 * the single handler slot, installs OnTerminationSignal for the three signals and watches the
 * pipe's read end with a notifier. The handler writes each signal number as one byte, and
 * ReadPending emits received once per byte read.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace qa {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end for the handler; -1 while no object is active.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");
std::array<struct sigaction, kSignals.size()> previous{};

extern "C" void OnTerminationSignal(int number) {
  // errno is restored afterwards so the interrupted code never sees the write's error.
  const int saved = errno;
  const int fd = handlerPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(number);
    // Non-blocking: when the pipe is full, enough is pending already.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  int expected = -1;
  // Only one object may own handlerPipe; a second keeps its pipe but installs no handler, so
  // Active() stays false.
  if (!handlerPipe.compare_exchange_strong(expected, writeEnd_)) return;  // another is active

  struct sigaction action {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previous[i]);
  }
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::ReadPending);
}

TerminationSignals::~TerminationSignals() {
  if (notifier_) {
    // Cleared before the pipe closes, so a late signal skips the write.
    handlerPipe.store(-1);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      ::sigaction(kSignals[i], &previous[i], nullptr);
    notifier_.reset();
  }
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
}

void TerminationSignals::ReadPending() {
  unsigned char numbers[16];
  const ssize_t n = ::read(readEnd_, numbers, sizeof numbers);
  // A read returns at most 16 numbers, and any bytes still queued are read on the next wakeup.
  for (ssize_t i = 0; i < n; ++i) emit received(numbers[i]);
}

}  // namespace qa
