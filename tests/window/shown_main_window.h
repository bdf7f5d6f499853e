// The main window as the window tests look at it: shown on the test's
// display and painted once.
#pragma once

#include <QTest>
#include <memory>

#include "qt_test_app.h"
#include "window/main_window.h"

namespace qa::test {

// A main window shown and painted; null when the display never showed it.
inline std::unique_ptr<MainWindow> ShowMainWindow() {
  TestApplication();
  auto window = std::make_unique<MainWindow>();
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  QTest::qWait(20);
  return window;
}

}  // namespace qa::test
