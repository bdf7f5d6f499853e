// A key combination bound for the whole desktop through the desktop portal's
// GlobalShortcuts interface: the way a Wayland program gets key presses
// while another window has the focus. The desktop may show the player a
// dialog the first time, and the player may choose another key there.
//
// Binding answers later: the shortcut starts out kBinding and becomes kBound
// or kUnavailable (no portal, a portal without the interface, the dialog
// cancelled, a failed call), reported by stateChanged.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <memory>

#include "hotkey/global_hotkey.h"
#include "portal/portal_request.h"

namespace qa {

// The combination in the form the portal's preferred trigger takes (the
// XDG shortcuts form: "CTRL+ALT+q", "F9", "LOGO+Return"); empty for a keysym
// without a name.
QString PortalTrigger(const HotkeyChord& chord);

class PortalShortcut : public QObject {
  Q_OBJECT

 public:
  enum class State { kBinding, kBound, kUnavailable };

  // Starts binding `chord` on `bus` as the shortcut `id`, described to the
  // player by `description`.
  PortalShortcut(QDBusConnection bus, const QString& id, const QString& description,
                 const HotkeyChord& chord, QObject* parent = nullptr);
  ~PortalShortcut() override;

  State CurrentState() const { return state_; }
  // Why it is unavailable, for a diagnosis (D-Bus error or the answer).
  const QString& Failure() const { return failure_; }

 signals:
  void stateChanged(qa::PortalShortcut::State state);
  // The shortcut was pressed, whichever window had the focus.
  void pressed();

 private slots:
  void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

 private:
  void CreateSession();
  void Bind();
  void Fail(const QString& why);

  QDBusConnection bus_;
  QString id_;
  QString description_;
  QString trigger_;
  State state_ = State::kBinding;
  QString failure_;
  std::unique_ptr<portal::PortalRequest> request_;
  portal::PortalSession session_;
};

}  // namespace qa
