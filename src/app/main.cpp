// quizassist: start-up, the window's message loop and the exit.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_shell.h"
#include "app/display_check.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"

namespace {

// How long a second copy waits for the running one to answer (it may still
// be starting).
constexpr std::chrono::milliseconds kAnswerPatience{5000};

bool HasArgument(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == wanted) return true;
  }
  return false;
}

// "quizassist --search": the copy running on this display searches, as a
// click on its search button would; this process ends at once. It is the
// command a player binds to a key in the desktop's keyboard settings where
// a program cannot hold a key itself (Wayland).
int AskToSearch(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string display = qa::InstanceDisplay();
  const std::string shown = display.empty() ? "none" : display;
  switch (qa::AskRunningCopy(qa::InstanceFolder(), qa::InstanceName(::getuid(), display),
                             qa::InstanceRequest::kSearch, kAnswerPatience)) {
    case qa::InstanceAnswer::kAnswered:
      return 0;
    case qa::InstanceAnswer::kNoCopy:
      std::fprintf(stderr,
                   "quizassist: no copy of quizassist runs on this display (%s); start "
                   "quizassist first, then --search makes it search\n",
                   shown.c_str());
      return 1;
    case qa::InstanceAnswer::kNoAnswer:
      break;
  }
  std::fprintf(stderr, "quizassist: the copy running on this display (%s) does not answer\n",
               shown.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasArgument(argc, argv, "--search")) return AskToSearch(argc, argv);
  // Without a display the toolkit would abort with its own message.
  if (const auto line = qa::NoDisplayLine(argc, argv)) {
    std::fprintf(stderr, "%s\n", line->c_str());
    return 1;
  }
  qa::AppShell::PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quizassist"));
  // The Wayland app_id and the X11 class name the desktop knows the window by.
  QGuiApplication::setDesktopFileName(QStringLiteral("quizassist"));

  const std::string instanceName = qa::InstanceName(::getuid(), qa::InstanceDisplay());
  // A desktop that started this copy may have handed it a token to raise a
  // window with; the running copy needs it, this one has no window.
  const std::string activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN").toStdString();
  auto instance = std::make_unique<qa::SingleInstance>(qa::InstanceFolder(), instanceName);
  if (instance->GetRole() == qa::SingleInstance::Role::kOther) {
    if (instance->AskToShow(kAnswerPatience, activationToken)) return 0;
    // The running copy may have been ending: then this one is the first now.
    instance = std::make_unique<qa::SingleInstance>(qa::InstanceFolder(), instanceName);
    if (instance->GetRole() == qa::SingleInstance::Role::kOther) {
      std::fprintf(stderr,
                   "quizassist: another copy is running on this display but does not answer\n");
      return 1;
    }
  }
  // A logout, Ctrl+C or kill closes the window as its close button does, so
  // the keys are saved; quitting also ends a message box still open.
  qa::TerminationSignals terminations;

  qa::AppShell::ApplyApplicationFont();
  qa::AppShell shell(qa::Endpoints{}, qa::AppShell::DefaultKeyFilePath());
  shell.AnswerLaterCopies(*instance);
  QObject::connect(&terminations, &qa::TerminationSignals::received, &shell, [&shell] {
    shell.Window().close();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });
  shell.Window().show();
  const int result = QApplication::exec();
  if (!shell.ScoringStopped()) {
    // A scoring thread is stuck in a page request: end without destructors.
    std::fflush(nullptr);
    std::quick_exit(result);
  }
  return result;
}
