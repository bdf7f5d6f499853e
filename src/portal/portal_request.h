// Calls to the desktop portal (xdg-desktop-portal) that answer later: the
// method returns the path of a Request object at once, and the answer comes
// as that object's Response signal once the desktop is done (a dialog may
// come first). The Response is subscribed to before the call, at the path
// the portal derives from the caller's bus name and the call's handle
// token, so a quick answer cannot slip past.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace qa::portal {

inline constexpr char kService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kObjectPath[] = "/org/freedesktop/portal/desktop";

// The portal's answer to one request.
struct Answer {
  enum class Outcome {
    kSuccess,    // response 0: `results` holds what the method gives
    kCancelled,  // response 1: the player closed the desktop's dialog
    kEnded,      // response 2, or any other: the desktop ended it otherwise
    kCallFailed  // the call itself failed (no portal, no such interface): see `error`
  };
  Outcome outcome = Outcome::kCallFailed;
  QVariantMap results;
  QString error;  // the D-Bus error's name and text, for kCallFailed
};

// A handle token unique within this process (letters, digits and "_").
QString NewHandleToken();

// The path of the Request that answers a call made on `bus` with `token`.
QString RequestPath(const QDBusConnection& bus, const QString& token);

// One call of a portal method whose last argument is its options map. The
// handle token is added to the options; `done` runs once, on this object's
// thread, with the answer. Destroying the request before it answered closes
// the Request (a dialog it opened goes away) and `done` never runs.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const Answer&)>;

  PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                QVariantList arguments, QVariantMap options, Done done);
  ~PortalRequest() override;
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

 private slots:
  void OnResponse(uint response, const QVariantMap& results);

 private:
  bool Subscribe(const QString& path);
  void Unsubscribe();
  void Finish(const Answer& answer);

  QDBusConnection bus_;
  QString path_;  // the Request listened to; empty once answered
  Done done_;
};

// A portal session (its handle, an object path), closed when dropped.
class PortalSession {
 public:
  PortalSession() = default;
  PortalSession(QDBusConnection bus, QString handle);
  ~PortalSession();
  PortalSession(PortalSession&& other) noexcept;
  PortalSession& operator=(PortalSession&& other) noexcept;
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  const QString& Handle() const { return handle_; }
  bool IsOpen() const { return !handle_.isEmpty(); }
  // Closes it now (Session.Close, not waited for).
  void Close();

 private:
  QDBusConnection bus_{QString()};
  QString handle_;
};

// Reads the properties of a portal interface (its version, what it offers);
// `done` runs once, on `context`'s thread, with them, or with none and the
// error when the portal cannot tell (no portal, no such interface).
void ReadPortalProperties(QDBusConnection bus, const QString& interface, QObject* context,
                          std::function<void(const QVariantMap&, const QString&)> done);

// Hands an object over to the event loop for deleting: for a request or a
// setup dropped from inside its own answer, which is still running.
template <typename Object>
void DeleteLater(std::unique_ptr<Object>& object) {
  if (object) object.release()->deleteLater();
}

}  // namespace qa::portal
