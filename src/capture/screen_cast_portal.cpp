/*
 * Drives the ScreenCast portal as a chain of asynchronous steps: the constructor reads the
 * portal's properties, SelectSources creates a session and selects a source, StartCast starts it,
 * and OpenRemote reads the stream and opens the PipeWire remote. Each step is started from the
 * successful answer of the one before, through Ask, which holds only the newest request in
 * request_ and turns every other outcome into a call to Fail. cast_ is filled in along the way and
 * handed over on success. done_ is emptied before it is called, so failure and success together
 * report at most one result.
 */
#include "capture/screen_cast_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace qa {

namespace {

// The interface name used both for reading properties and for every request.
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";
// Source types and cursor modes, as bit masks.
constexpr std::uint32_t kMonitor = 1, kWindow = 2;
// Only the hidden cursor mode is ever asked for, and only when the portal lists it among its
// cursor modes.
constexpr std::uint32_t kCursorHidden = 1;
// Kept until the player revokes it, across restarts.
constexpr std::uint32_t kPersistUntilRevoked = 2;

// Reads a D-Bus struct of two ints. A value that is no D-Bus argument, such as a key the results
// lack, gives nullopt.
std::optional<QPoint> PointOf(const QVariant& value) {
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const auto argument = value.value<QDBusArgument>();
  int x = 0, y = 0;
  argument.beginStructure();
  argument >> x >> y;
  argument.endStructure();
  return QPoint(x, y);
}

}  // namespace

ScreenCastSetup::ScreenCastSetup(const QString& restoreToken, Done done)
    : bus_(QDBusConnection::sessionBus()), restoreToken_(restoreToken), done_(std::move(done)) {
  portal::ReadPortalProperties(
      bus_, QString::fromLatin1(kScreenCast), this,
      [this](const QVariantMap& properties, const QString& error) {
        // A failed property read means no usable portal. Otherwise the offered source types,
        // cursor modes and interface version decide what SelectSources sends.
        if (!error.isEmpty()) {
          Fail(Failure::kNoPortal, error);
          return;
        }
        SelectSources(properties.value(QStringLiteral("AvailableSourceTypes")).toUInt(),
                      properties.value(QStringLiteral("AvailableCursorModes")).toUInt(),
                      properties.value(QStringLiteral("version")).toUInt());
      });
}

ScreenCastSetup::~ScreenCastSetup() = default;

// done_ is moved into a local and then set to nullptr, because a moved-from std::function is not
// guaranteed to be empty. Any later Fail or success then finds done_ empty and does nothing.
void ScreenCastSetup::Fail(Failure failure, const QString& detail) {
  if (!done_) return;
  const Done done = std::move(done_);
  done_ = nullptr;
  done(failure, ScreenCast{}, detail);
}

void ScreenCastSetup::Ask(const char* method, QVariantList arguments, QVariantMap options,
                          std::function<void(const QVariantMap&)> next) {
  // The request answering now is still running: it goes with the event loop.
  portal::DeleteLater(request_);
  request_ = std::make_unique<portal::PortalRequest>(
      bus_, QString::fromLatin1(kScreenCast), QString::fromLatin1(method), std::move(arguments),
      std::move(options), [this, method, next = std::move(next)](const portal::Answer& answer) {
        using Outcome = portal::Answer::Outcome;
        // Cancelled maps to kCancelled, ended to kRefused, and a failed call to kNoPortal carrying
        // the bus error. Only success goes on to `next`.
        switch (answer.outcome) {
          case Outcome::kSuccess:
            next(answer.results);
            return;
          case Outcome::kCancelled:
            Fail(Failure::kCancelled, QString::fromLatin1(method) + QStringLiteral(" cancelled"));
            return;
          case Outcome::kEnded:
            Fail(Failure::kRefused, QString::fromLatin1(method) + QStringLiteral(" refused"));
            return;
          case Outcome::kCallFailed:
            Fail(Failure::kNoPortal, answer.error);
            return;
        }
      });
}

void ScreenCastSetup::SelectSources(std::uint32_t available, std::uint32_t cursorModes,
                                    std::uint32_t version) {
  QVariantMap options{{QStringLiteral("session_handle_token"), portal::NewHandleToken()}};
  Ask("CreateSession", {}, options,
      [this, available, cursorModes, version](const QVariantMap& results) {
        const QString handle = results.value(QStringLiteral("session_handle")).toString();
        if (handle.isEmpty()) {
          Fail(Failure::kRefused, QStringLiteral("CreateSession gave no session"));
          return;
        }
        // The session is stored at once, so it is held whether the later steps succeed or fail.
        cast_.session = portal::PortalSession(bus_, handle);
        // The receiver's window where the desktop offers windows, else the
        // monitor it is on.
        askedWindow_ = (available & kWindow) != 0;
        QVariantMap select{{QStringLiteral("types"), askedWindow_ ? kWindow : kMonitor},
                           {QStringLiteral("multiple"), false}};
        if ((cursorModes & kCursorHidden) != 0) {
          select.insert(QStringLiteral("cursor_mode"), kCursorHidden);
        }
        // persist_mode and restore_token are sent only to interface version 4 or later. For an
        // older portal the stored token is not passed at all.
        if (version >= 4) {
          select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
          if (!restoreToken_.isEmpty()) {
            select.insert(QStringLiteral("restore_token"), restoreToken_);
          }
        }
        // The SelectSources results are not read; success alone leads on to Start.
        Ask("SelectSources", {QVariant::fromValue(QDBusObjectPath(handle))}, select,
            [this](const QVariantMap&) { StartCast(); });
      });
}

void ScreenCastSetup::StartCast() {
  const QDBusObjectPath session(cast_.session.Handle());
  // The second argument, the parent window, is passed as an empty string.
  Ask("Start", {QVariant::fromValue(session), QString()}, {},
      [this](const QVariantMap& results) { OpenRemote(results); });
}

void ScreenCastSetup::OpenRemote(const QVariantMap& results) {
  // a(ua{sv}): the streams, of which one was asked for.
  const QVariant streams = results.value(QStringLiteral("streams"));
  bool found = false;
  if (streams.canConvert<QDBusArgument>()) {
    const auto argument = streams.value<QDBusArgument>();
    argument.beginArray();
    // The loop stops after the first stream; any further entries are skipped before endArray.
    while (!argument.atEnd() && !found) {
      uint node = 0;
      QVariantMap properties;
      argument.beginStructure();
      argument >> node >> properties;
      argument.endStructure();
      // Example: if a window was asked for but the stream's source_type is 1, then window is false
      // and the picture is treated as a whole monitor.
      cast_.node = node;
      // A portal that offers no windows may still call its monitor one.
      cast_.window =
          askedWindow_ && properties.value(QStringLiteral("source_type")).toUInt() == kWindow;
      cast_.position = PointOf(properties.value(QStringLiteral("position")));
      if (const auto size = PointOf(properties.value(QStringLiteral("size")))) {
        cast_.size = QSize(size->x(), size->y());
      }
      found = true;
    }
    argument.endArray();
  }
  if (!found) {
    Fail(Failure::kRefused, QStringLiteral("Start gave no stream"));
    return;
  }
  // This is empty when the results carry no restore_token.
  cast_.restoreToken = results.value(QStringLiteral("restore_token")).toString();

  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(portal::kService), QString::fromLatin1(portal::kObjectPath),
      QString::fromLatin1(kScreenCast), QStringLiteral("OpenPipeWireRemote"));
  call.setArguments({QVariant::fromValue(QDBusObjectPath(cast_.session.Handle())), QVariantMap()});
  // The watcher is a child of this object, so dropping the setup also removes it and its
  // connection. The handler's deleteLater frees it once the call has finished.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(
      watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        // A reply that succeeds but carries an invalid descriptor counts as refused, just like a
        // bus error.
        if (reply.isError() || !reply.value().isValid()) {
          Fail(Failure::kRefused, QStringLiteral("OpenPipeWireRemote: ") + reply.error().message());
          return;
        }
        cast_.pipewire = reply.value();
        // This is the same one-shot hand-off as in Fail. cast_ is moved out, so the object no
        // longer holds the session afterwards.
        if (!done_) return;
        const Done done = std::move(done_);
        done_ = nullptr;
        done(Failure::kNone, std::move(cast_), QString());
      });
}

}  // namespace qa
