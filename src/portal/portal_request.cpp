/*
 * Wraps portal D-Bus calls whose answers arrive later as signals. PortalRequest adds a handle
 * token to the options, subscribes to the Response signal at the path derived from that token,
 * then sends the call. A Response, a call error or a missing bus all end in Finish, which
 * unsubscribes and runs `done` once. path_ is the shared state: it is non-empty only while a
 * request waits, so the destructor and the call's reply both check it. PortalSession keeps a
 * session handle and closes it when dropped or replaced, and ReadPortalProperties fetches an
 * interface's properties with one GetAll.
 */
#include "portal/portal_request.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <atomic>
#include <utility>

namespace qa::portal {

namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";

QString ErrorText(const QDBusError& error) {
  return error.name() + QStringLiteral(": ") + error.message();
}

// Calls a method that answers nothing of interest, without waiting.
void CallAndForget(const QDBusConnection& bus, const QString& path, const char* interface,
                   const char* method) {
  if (!bus.isConnected()) return;
  QDBusConnection(bus).asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                                QString::fromLatin1(interface),
                                                                QString::fromLatin1(method)));
}

}  // namespace

QString NewHandleToken() {
  // Static and atomic, so tokens stay distinct across every request in the process, from any
  // thread; the pre-increment makes the first one quizassist_1.
  static std::atomic<unsigned> next{0};
  return QStringLiteral("quizassist_%1").arg(++next);
}

QString RequestPath(const QDBusConnection& bus, const QString& token) {
  // ":1.42" becomes "1_42".
  QString sender = bus.baseService();
  if (sender.startsWith(':')) sender.remove(0, 1);
  sender.replace('.', '_');
  // With base service ":1.42" and token quizassist_3 this gives
  // /org/freedesktop/portal/desktop/request/1_42/quizassist_3.
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

PortalRequest::PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                             QVariantList arguments, QVariantMap options, Done done)
    : bus_(std::move(bus)), done_(std::move(done)) {
  if (!bus_.isConnected()) {
    // The outcome stays at its default kCallFailed; path_ is still empty, so Finish's Unsubscribe
    // and the destructor have nothing to undo.
    Answer answer;
    answer.error = QStringLiteral("no session bus");
    // Answered from the event loop, as every other answer is.
    QMetaObject::invokeMethod(
        this, [this, answer] { Finish(answer); }, Qt::QueuedConnection);
    return;
  }
  const QString token = NewHandleToken();
  options.insert(QStringLiteral("handle_token"), token);
  Subscribe(RequestPath(bus_, token));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kObjectPath), interface, method);
  arguments.append(options);
  call.setArguments(arguments);
  // Parented to this request, so the watcher goes with it if the request is destroyed before the
  // reply.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *finished;
            // Finish clears path_, so a Response that arrived before the method's reply has
            // already answered.
            if (path_.isEmpty()) return;  // answered already
            if (reply.isError()) {
              Answer answer;
              answer.error = ErrorText(reply.error());
              Finish(answer);
              return;
            }
            // Portals older than handle tokens choose the path themselves.
            const QString path = reply.value().path();
            if (path != path_) {
              Unsubscribe();
              Subscribe(path);
            }
          });
}

PortalRequest::~PortalRequest() {
  // path_ is empty once answered; otherwise the request is still pending, so it is closed and
  // unsubscribed and `done` never runs.
  if (path_.isEmpty()) return;
  CallAndForget(bus_, path_, kRequestInterface, "Close");
  Unsubscribe();
}

bool PortalRequest::Subscribe(const QString& path) {
  path_ = path;
  return bus_.connect(QString::fromLatin1(kService), path, QString::fromLatin1(kRequestInterface),
                      QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
}

void PortalRequest::Unsubscribe() {
  if (path_.isEmpty()) return;
  bus_.disconnect(QString::fromLatin1(kService), path_, QString::fromLatin1(kRequestInterface),
                  QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
  path_.clear();
}

void PortalRequest::OnResponse(uint response, const QVariantMap& results) {
  Answer answer;
  // Response 0 is success, 1 is cancelled, and 2 or any other value is ended.
  answer.outcome = response == 0   ? Answer::Outcome::kSuccess
                   : response == 1 ? Answer::Outcome::kCancelled
                                   : Answer::Outcome::kEnded;
  answer.results = results;
  Finish(answer);
}

void PortalRequest::Finish(const Answer& answer) {
  Unsubscribe();
  if (!done_) return;
  // `done` may drop this request: nothing of it is used afterwards.
  const Done done = std::move(done_);
  // Cleared explicitly because a moved-from std::function is left in an unspecified state; the
  // check above then stops a second Finish from running it.
  done_ = nullptr;
  done(answer);
}

PortalSession::PortalSession(QDBusConnection bus, QString handle)
    : bus_(std::move(bus)), handle_(std::move(handle)) {}

PortalSession::~PortalSession() {
  Close();
}

PortalSession::PortalSession(PortalSession&& other) noexcept
    : bus_(other.bus_), handle_(std::exchange(other.handle_, QString())) {}

PortalSession& PortalSession::operator=(PortalSession&& other) noexcept {
  if (this != &other) {
    // This session's own handle is closed before it takes the other's, so none is left open.
    Close();
    bus_ = other.bus_;
    handle_ = std::exchange(other.handle_, QString());
  }
  return *this;
}

void PortalSession::Close() {
  if (handle_.isEmpty()) return;
  CallAndForget(bus_, handle_, kSessionInterface, "Close");
  handle_.clear();
}

void ReadPortalProperties(QDBusConnection bus, const QString& interface, QObject* context,
                          std::function<void(const QVariantMap&, const QString&)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kObjectPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
  call.setArguments({interface});
  // Parented to `context`, so if `context` is destroyed first, the watcher and its callback go
  // with it and `done` never runs.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [interface, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<QVariantMap> reply = *finished;
                     if (reply.isError()) {
                       done({}, ErrorText(reply.error()));
                     } else if (reply.value().isEmpty()) {
                       done({}, QStringLiteral("the portal does not offer ") + interface);
                     } else {
                       done(reply.value(), QString());
                     }
                   });
}

}  // namespace qa::portal
