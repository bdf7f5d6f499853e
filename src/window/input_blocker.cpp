/*
 * An application-wide event filter that lasts as long as its object: the constructor installs it
 * on the application object, and the destructor removes it. While it is installed, eventFilter
 * swallows every event type listed in IsUserInput and passes all others on. A QCoreApplication
 * must exist for the object's whole life.
 */
#include "window/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>

namespace qa {

namespace {

// Covers mouse, wheel, keyboard, shortcut, input-method, touch, tablet and drop events; any type
// not listed, such as a hover event, still passes.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A filter on the application object sees every event of the user-interface
// thread before its receiver does.
InputBlocker::InputBlocker() {
  QCoreApplication::instance()->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type())) return true;  // dropped, not delivered later
  // The base filter returns false, so every other event reaches its receiver.
  return QObject::eventFilter(watched, event);
}

}  // namespace qa
