// SIGTERM, SIGINT and SIGHUP reach the event loop as a Qt signal instead of
// ending the process; the earlier handlers come back afterwards.
#include "app/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <vector>

namespace qa {
namespace {

// The event loop the notifier needs.
void StartApplication() {
  static int argc = 1;
  static char name[] = "termination-signals-test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

class TerminationSignalsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { StartApplication(); }

  // The numbers received while running events until `count` came or 5 s passed.
  static std::vector<int> Receive(TerminationSignals& catcher, std::size_t count) {
    std::vector<int> received;
    const auto connection = QObject::connect(&catcher, &TerminationSignals::received,
                                             [&](int number) { received.push_back(number); });
    QElapsedTimer timer;
    timer.start();
    while (received.size() < count && timer.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QObject::disconnect(connection);
    return received;
  }
};

std::atomic<int> earlierHandlerCalls{0};
extern "C" void EarlierHandler(int) {
  ++earlierHandlerCalls;
}

TEST_P(TerminationSignalsTest, ArrivesAsAQtSignal) {
  TerminationSignals catcher;
  ASSERT_TRUE(catcher.Active());
  ASSERT_EQ(::raise(GetParam()), 0);
  EXPECT_EQ(Receive(catcher, 1), std::vector<int>{GetParam()});
}

TEST_P(TerminationSignalsTest, GivesTheEarlierHandlerBack) {
  struct sigaction earlier {
  }, saved{};
  earlier.sa_handler = &EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  ASSERT_EQ(::sigaction(GetParam(), &earlier, &saved), 0);
  earlierHandlerCalls = 0;
  {
    TerminationSignals catcher;
    ::raise(GetParam());
    EXPECT_EQ(Receive(catcher, 1).size(), 1u);
    EXPECT_EQ(earlierHandlerCalls, 0);
  }
  ::raise(GetParam());
  EXPECT_EQ(earlierHandlerCalls, 1);
  ::sigaction(GetParam(), &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& instance) {
                           return instance.param == SIGTERM  ? std::string("Term")
                                  : instance.param == SIGINT ? std::string("Int")
                                                             : std::string("Hup");
                         });

TEST(TerminationSignalsFloodTest, AFloodOfSignalsNeitherBlocksNorGetsLost) {
  StartApplication();
  TerminationSignals catcher;
  // Far more than the pipe holds: the handler must not block on a full pipe,
  // and the event loop still hears of them.
  for (int i = 0; i < 100000; ++i) ::raise(SIGTERM);
  bool heard = false;
  QObject::connect(&catcher, &TerminationSignals::received, [&](int) { heard = true; });
  QElapsedTimer timer;
  timer.start();
  while (!heard && timer.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_TRUE(heard);
}

TEST(TerminationSignalsOwnerTest, OnlyOneObjectCatchesAtATime) {
  StartApplication();
  TerminationSignals first;
  const TerminationSignals second;
  EXPECT_TRUE(first.Active());
  EXPECT_FALSE(second.Active());
}

}  // namespace
}  // namespace qa
