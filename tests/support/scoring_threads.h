// Waiting for the scoring threads of a dispatcher to end.
#pragma once

#include <chrono>
#include <thread>

#include "scoring/scoring_dispatcher.h"

namespace qa::test {

// Waits until every scoring thread of `scoring` has ended; false after
// `limit`. The dispatcher tells no one when a thread ends: this looks every
// millisecond.
inline bool WaitForScoringThreadsToEnd(ScoringDispatcher& scoring,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (scoring.LiveThreads() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qa::test
