// quizassist: start-up, the window's message loop and the exit.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_shell.h"
#include "app/display_check.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"

namespace {

// How long a second copy waits for the running one to answer (it may still
// be starting).
constexpr std::chrono::milliseconds kAnswerPatience{5000};

void BringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the toolkit would abort with its own message.
  if (const auto line = qa::NoDisplayLine(argc, argv)) {
    std::fprintf(stderr, "%s\n", line->c_str());
    return 1;
  }
  qa::AppShell::PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quizassist"));

  const std::string instanceName =
      qa::InstanceName(::getuid(), qEnvironmentVariable("DISPLAY").toStdString());
  auto instance = std::make_unique<qa::SingleInstance>(qa::InstanceFolder(), instanceName);
  if (instance->GetRole() == qa::SingleInstance::Role::kOther) {
    if (instance->AskToShow(kAnswerPatience)) return 0;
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
  QObject::connect(instance.get(), &qa::SingleInstance::showRequested, &shell,
                   [&shell] { BringToFront(shell.Window()); });
  QObject::connect(&shell.Window(), &qa::MainWindow::closing, instance.get(),
                   &qa::SingleInstance::StopAnswering);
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
