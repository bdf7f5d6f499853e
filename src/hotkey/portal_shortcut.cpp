/*
 * Binds one desktop-wide shortcut through the portal's GlobalShortcuts interface in three
 * asynchronous steps: reading the portal's properties, then CreateSession, then BindShortcuts,
 * each started from the previous step's answer callback. The Activated signal is connected in the
 * constructor and filtered in OnActivated. A failed step goes through Fail, which records the
 * reason, closes the session and reports kUnavailable. A successful bind reports kBound, and only
 * then do presses come out as pressed.
 */
#include "hotkey/portal_shortcut.h"

#include <X11/Xlib.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QList>
#include <QStringList>

namespace qa {

// One shortcut as the portal lists them: its id and its properties.
struct PortalShortcutEntry {
  QString id;
  QVariantMap properties;
};

// Marshals the entry as a D-Bus structure of the id string and the property map; operator>> must
// read the fields in this same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.endStructure();
  return argument;
}

}  // namespace qa

Q_DECLARE_METATYPE(qa::PortalShortcutEntry)

namespace qa {

namespace {

constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// A function-local static makes the registration run once, however many shortcuts are built. The
// constructor calls it before connecting the slot or marshalling any shortcut list.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
    // The bus finds a slot's argument types by name: a type the program has
    // not used yet has none, and the Activated slot would not connect.
    qRegisterMetaType<QDBusObjectPath>();
    return true;
  }();
  (void)registered;
}

// A result that some portals give as a string and others as an object path.
QString PathOf(const QVariant& value) {
  // An object path that converts and is non-empty wins. Otherwise, for example a plain string
  // result, the string form is returned.
  if (value.canConvert<QDBusObjectPath>()) {
    const QString path = qvariant_cast<QDBusObjectPath>(value).path();
    if (!path.isEmpty()) return path;
  }
  return value.toString();
}

// Gives empty text on success. For a failed call it gives the D-Bus error text, which Fail appends
// after its prefix.
QString AnswerText(const portal::Answer& answer) {
  switch (answer.outcome) {
    case portal::Answer::Outcome::kCancelled:
      return QStringLiteral("cancelled");
    case portal::Answer::Outcome::kEnded:
      return QStringLiteral("ended by the desktop");
    case portal::Answer::Outcome::kCallFailed:
      return answer.error;
    case portal::Answer::Outcome::kSuccess:
      break;
  }
  return {};
}

}  // namespace

// Modifiers always come out in the order CTRL, ALT, SHIFT, LOGO, whatever the bits. For example,
// Alt+Control with keysym q gives "CTRL+ALT+q". A keysym without a name gives empty, and Bind then
// sends no preferred_trigger.
QString PortalTrigger(const HotkeyChord& chord) {
  const char* name = XKeysymToString(chord.keysym);
  if (name == nullptr) return {};
  QStringList parts;
  if (chord.modifiers & kHotkeyControl) parts << QStringLiteral("CTRL");
  if (chord.modifiers & kHotkeyAlt) parts << QStringLiteral("ALT");
  if (chord.modifiers & kHotkeyShift) parts << QStringLiteral("SHIFT");
  if (chord.modifiers & kHotkeySuper) parts << QStringLiteral("LOGO");
  parts << QString::fromLatin1(name);
  return parts.join(QLatin1Char('+'));
}

PortalShortcut::PortalShortcut(QDBusConnection bus, const QString& id, const QString& description,
                               const HotkeyChord& chord, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      id_(id),
      description_(description),
      trigger_(PortalTrigger(chord)) {
  RegisterTypes();
  // Presses are listened for from the start, so none is missed between the
  // binding's answer and this connection.
  bus_.connect(QString::fromLatin1(portal::kService), QString::fromLatin1(portal::kObjectPath),
               QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
               SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  portal::ReadPortalProperties(bus_, QString::fromLatin1(kInterface), this,
                               [this](const QVariantMap&, const QString& error) {
                                 if (error.isEmpty()) {
                                   CreateSession();
                                 } else {
                                   Fail(error);
                                 }
                               });
}

PortalShortcut::~PortalShortcut() {
  bus_.disconnect(QString::fromLatin1(portal::kService), QString::fromLatin1(portal::kObjectPath),
                  QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                  SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

void PortalShortcut::CreateSession() {
  // Each CreateSession call asks with a fresh handle token.
  const QVariantMap options{{QStringLiteral("session_handle_token"), portal::NewHandleToken()}};
  request_ = std::make_unique<portal::PortalRequest>(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("CreateSession"), QVariantList{},
      options, [this](const portal::Answer& answer) {
        // The finished request goes to portal::DeleteLater from inside its own callback, before
        // Bind replaces request_ with the next step's request.
        portal::DeleteLater(request_);
        const QString handle = PathOf(answer.results.value(QStringLiteral("session_handle")));
        // Success alone is not enough: without a session handle there is nothing to bind on, so
        // that also fails.
        if (answer.outcome != portal::Answer::Outcome::kSuccess || handle.isEmpty()) {
          Fail(QStringLiteral("no session: ") + AnswerText(answer));
          return;
        }
        session_ = portal::PortalSession(bus_, handle);
        Bind();
      });
}

void PortalShortcut::Bind() {
  QVariantMap properties{{QStringLiteral("description"), description_}};
  if (!trigger_.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), trigger_);
  const QList<PortalShortcutEntry> shortcuts{{id_, properties}};
  // BindShortcuts takes the session handle as an object path, the list with this one shortcut, and
  // the parent window string.
  const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(session_.Handle())),
                               QVariant::fromValue(shortcuts), QString()};  // no parent window
  request_ = std::make_unique<portal::PortalRequest>(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("BindShortcuts"), arguments,
      QVariantMap{}, [this](const portal::Answer& answer) {
        portal::DeleteLater(request_);
        if (answer.outcome != portal::Answer::Outcome::kSuccess) {
          Fail(QStringLiteral("not bound: ") + AnswerText(answer));
          return;
        }
        // stateChanged is emitted only when the state actually moves, here from kBinding to
        // kBound.
        state_ = State::kBound;
        emit stateChanged(state_);
      });
}

void PortalShortcut::Fail(const QString& why) {
  failure_ = why;
  session_.Close();
  state_ = State::kUnavailable;
  emit stateChanged(state_);
}

void PortalShortcut::OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                 const QVariantMap&) {
  // Although the slot was connected in the constructor, presses that arrive before the bind
  // succeeds, or after a failure, are dropped. So are presses for another session or another
  // shortcut id.
  if (state_ == State::kBound && session.path() == session_.Handle() && id == id_) emit pressed();
}

}  // namespace qa
