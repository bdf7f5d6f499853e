// One copy per user and display: the first copy holds the lock and answers;
// a later one finds it taken and asks the first to show its window.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace qa {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;

struct NameCase {
  const char* display;
  const char* expected;
};

TEST(InstanceNameTest, OneNamePerUserAndDisplay) {
  const NameCase cases[] = {
      {":0", "quizassist-1000-:0"},
      {":0.1", "quizassist-1000-:0"},  // a screen of the same display
      {"localhost:10.0", "quizassist-1000-localhost:10"},
      {"host.example.org:1", "quizassist-1000-host.example.org:1"},
      {"/tmp/launch-x/org.xquartz:0", "quizassist-1000-_tmp_launch-x_org.xquartz:0"},
      {"", "quizassist-1000-none"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(InstanceName(1000, c.display), c.expected) << c.display;
  }
  EXPECT_NE(InstanceName(1000, ":0"), InstanceName(1001, ":0"));
}

// The display a copy belongs to: the Wayland one in a Wayland session (its
// DISPLAY is the session's X server for older programs).
TEST(InstanceDisplayTest, TheWaylandDisplayWhereSetElseTheXDisplay) {
  struct DisplayCase {
    const char* wayland;  // nullptr: unset
    const char* x;
    const char* expected;
  };
  const DisplayCase cases[] = {
      {"wayland-1", ":0", "wayland-1"},    {nullptr, ":0", ":0"},  {"", ":1", ":1"},
      {"wayland-0", nullptr, "wayland-0"}, {nullptr, nullptr, ""},
  };
  const QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
  const QByteArray oldX = qgetenv("DISPLAY");
  for (const DisplayCase& c : cases) {
    c.wayland ? qputenv("WAYLAND_DISPLAY", c.wayland) : qunsetenv("WAYLAND_DISPLAY");
    c.x ? qputenv("DISPLAY", c.x) : qunsetenv("DISPLAY");
    EXPECT_EQ(InstanceDisplay(), c.expected)
        << (c.wayland ? c.wayland : "-") << " " << (c.x ? c.x : "-");
  }
  oldWayland.isNull() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", oldWayland);
  oldX.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", oldX);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "single-instance-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    char pattern[] = "/tmp/qa-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs `ask` on another thread while this one runs the first copy's events.
  template <typename Ask>
  static auto WhileRunningEvents(Ask ask) {
    std::atomic<bool> done{false};
    decltype(ask()) answer{};
    std::thread asking([&] {
      answer = ask();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    asking.join();
    return answer;
  }
  static bool AskWhileRunningEvents(const SingleInstance& other,
                                    std::chrono::milliseconds patience) {
    return WhileRunningEvents([&] { return other.AskToShow(patience); });
  }

  std::string folder_;
};

TEST_F(SingleInstanceTest, TheFirstCopyRunsAndALaterOneFindsItTaken) {
  auto first = std::make_unique<SingleInstance>(folder_, "copy");
  EXPECT_EQ(first->GetRole(), Role::kFirst);
  EXPECT_EQ(SingleInstance(folder_, "copy").GetRole(), Role::kOther);
  EXPECT_EQ(SingleInstance(folder_, "other-display").GetRole(), Role::kFirst);
  // The lock goes with the copy that held it.
  first.reset();
  EXPECT_EQ(SingleInstance(folder_, "copy").GetRole(), Role::kFirst);
}

TEST_F(SingleInstanceTest, ALaterCopyAsksTheFirstToShowItsWindow) {
  SingleInstance first(folder_, "copy");
  int requests = 0;
  QObject::connect(&first, &SingleInstance::showRequested, [&] { ++requests; });
  const SingleInstance later(folder_, "copy");
  ASSERT_EQ(later.GetRole(), Role::kOther);
  EXPECT_TRUE(AskWhileRunningEvents(later, 5s));
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(AskWhileRunningEvents(later, 5s));
  EXPECT_EQ(requests, 2);
}

// "quizassist --search" hands its request to the running copy without
// claiming the instance, and ends as soon as it is taken.
TEST_F(SingleInstanceTest, ASearchRequestReachesTheRunningCopy) {
  SingleInstance first(folder_, "copy");
  int searches = 0, shows = 0;
  QObject::connect(&first, &SingleInstance::searchRequested, [&] { ++searches; });
  QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
  EXPECT_EQ(WhileRunningEvents(
                [&] { return AskRunningCopy(folder_, "copy", InstanceRequest::kSearch, 5s); }),
            InstanceAnswer::kAnswered);
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(shows, 0);
  // Asking claimed nothing: the first copy still holds the instance.
  EXPECT_EQ(SingleInstance(folder_, "copy").GetRole(), Role::kOther);
}

// With no copy running the request ends at once, whether a copy ever ran
// here (its lock file left free) or not.
TEST_F(SingleInstanceTest, ASearchRequestWithNoCopyRunningEndsAtOnce) {
  for (const bool ranBefore : {false, true}) {
    if (ranBefore) SingleInstance(folder_, "copy");  // leaves its lock file
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(AskRunningCopy(folder_, "copy", InstanceRequest::kSearch, 60s),
              InstanceAnswer::kNoCopy)
        << ranBefore;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << ranBefore;
  }
}

// The desktop's activation token of the later copy reaches the first, so
// that on Wayland its window may come to the front; a token that is no plain
// word is not sent.
TEST_F(SingleInstanceTest, TheActivationTokenTravelsWithTheShowRequest) {
  SingleInstance first(folder_, "copy");
  QStringList tokens;
  QObject::connect(&first, &SingleInstance::showRequested,
                   [&](const QString& token) { tokens << token; });
  const SingleInstance later(folder_, "copy");
  for (const std::string& token :
       std::vector<std::string>{"sway-token_1234", "", "two words", std::string(600, 'a')}) {
    EXPECT_TRUE(WhileRunningEvents([&] { return later.AskToShow(5s, token); })) << token;
  }
  EXPECT_EQ(tokens, (QStringList{"sway-token_1234", "", "", ""}));
}

TEST_F(SingleInstanceTest, AnEndingCopyNoLongerAnswersAndItsEndIsNoticed) {
  auto first = std::make_unique<SingleInstance>(folder_, "copy");
  int requests = 0;
  QObject::connect(first.get(), &SingleInstance::showRequested, [&] { ++requests; });
  first->StopAnswering();  // its window has closed
  const SingleInstance later(folder_, "copy");
  ASSERT_EQ(later.GetRole(), Role::kOther);

  // The ending copy ends while the later one asks: the asking stops then,
  // long before its patience, and the later copy can be the first.
  bool answered = true;
  const auto asked = std::chrono::steady_clock::now();
  std::thread asking([&] { answered = later.AskToShow(60s); });
  // Time for the question to get under way: nothing tells when the ending
  // copy, which no longer answers, has been asked.
  std::this_thread::sleep_for(200ms);
  QCoreApplication::processEvents();
  first.reset();
  asking.join();
  EXPECT_FALSE(answered);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(SingleInstance(folder_, "copy").GetRole(), Role::kFirst);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyIsReplaced) {
  // A socket file nobody listens on, as a killed copy leaves it.
  const std::string path = folder_ + "/copy.socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  SingleInstance first(folder_, "copy");
  ASSERT_EQ(first.GetRole(), Role::kFirst);
  const SingleInstance later(folder_, "copy");
  EXPECT_TRUE(AskWhileRunningEvents(later, 5s));
}

TEST_F(SingleInstanceTest, ACopyHoldingTheLockWithoutAnsweringIsReported) {
  const std::string lock = folder_ + "/copy.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const SingleInstance later(folder_, "copy");
  ASSERT_EQ(later.GetRole(), Role::kOther);
  EXPECT_FALSE(AskWhileRunningEvents(later, 300ms));
  ::close(fd);
}

TEST_F(SingleInstanceTest, ALockFileThatIsALinkIsNotFollowed) {
  const std::string target = folder_ + "/elsewhere";
  ASSERT_EQ(::symlink(target.c_str(), (folder_ + "/copy.lock").c_str()), 0);
  EXPECT_EQ(SingleInstance(folder_, "copy").GetRole(), Role::kUnguarded);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace qa
