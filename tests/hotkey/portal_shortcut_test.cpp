// The search key bound through the desktop portal (Wayland): against a
// stand-in portal on a bus of the test's own, which answers as the desktop
// would, or refuses as a desktop without the interface does.
#include "hotkey/portal_shortcut.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/search_hotkey.h"
#include "private_session_bus.h"

namespace qa {
namespace {

// Two roles: a Properties call must name this interface to be told version 1, and the Activated
// signals go out on it.
constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// Creates one QCoreApplication on the first call and returns the same one on every later call.
// argc and argv are static because QCoreApplication needs them to stay valid for its whole life,
// and the object is never deleted, so it outlives every test.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "portal-shortcut-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// How the stand-in answers each step: a Request response code (0 success,
// 1 cancelled, 2 ended), or no interface at all.
struct PortalBehaviour {
  // With offersInterface false, every property read fails with InvalidArgs. sessionResponse is the
  // code sent in the Response to CreateSession, and bindResponse the code sent in the Response to
  // BindShortcuts.
  bool offersInterface = true;
  uint sessionResponse = 0;
  uint bindResponse = 0;
};

// The desktop portal's GlobalShortcuts as far as the program uses it.
class StandInPortal : public QDBusVirtualObject {
 public:
  StandInPortal(const std::string& address, PortalBehaviour behaviour)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                           QStringLiteral("stand-in-portal"))),
        behaviour_(behaviour) {
    bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                               QDBusConnection::SubPath);
    bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  // Releases the name and the object before dropping the named connection, so that the next loop
  // iteration in the unavailable test can register them again on a fresh connection.
  ~StandInPortal() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
  }

  // QDBusVirtualObject requires this; every introspection gets an empty string.
  QString introspect(const QString&) const override { return {}; }

  // Dispatches on interface first and then on member. Returning true marks the message as answered
  // here. Any other member returns false and stays unhandled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    const QString member = message.member();
    // Get and GetAll are answered alike. Argument 0 must be the GlobalShortcuts interface name and
    // offersInterface must be set; the reply is then a map holding version 1. Anything else gets
    // an InvalidArgs error.
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
      if (behaviour_.offersInterface && message.arguments().value(0) == kInterface) {
        Reply(message, {QVariant::fromValue(QVariantMap{{"version", 1u}})});
      } else {
        bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                           QStringLiteral("No such interface")));
      }
      return true;
    }
    // Close arrives on the path of the object being closed, and that path is recorded in `closed`.
    if (member == QLatin1String("Close")) {
      closed << message.path();
      Reply(message, {});
      return true;
    }
    // Example: sender ":1.7" with token "s1" gives /org/freedesktop/portal/desktop/session/1_7/s1.
    // The path is kept in `session` so that tests and Activate can name it, and it is returned as
    // session_handle in the Response results.
    if (member == QLatin1String("CreateSession")) {
      const QVariantMap options = Options(message, 0);
      session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(Sender(message), options.value("session_handle_token").toString());
      Answer(message, options, behaviour_.sessionResponse, {{"session_handle", session}});
      return true;
    }
    if (member == QLatin1String("BindShortcuts")) {
      // Argument 0 is the session path and argument 1 an array of (id, properties) structures;
      // each structure is read in order and appended to `shortcuts`. The options with handle_token
      // are argument 3.
      boundSession = qvariant_cast<QDBusObjectPath>(message.arguments().value(0)).path();
      const QDBusArgument list = qvariant_cast<QDBusArgument>(message.arguments().value(1));
      list.beginArray();
      while (!list.atEnd()) {
        QString id;
        QVariantMap properties;
        list.beginStructure();
        list >> id >> properties;
        list.endStructure();
        shortcuts.append({id, properties});
      }
      list.endArray();
      Answer(message, Options(message, 3), behaviour_.bindResponse, {});
      return true;
    }
    return false;
  }

  // The desktop reports a press of shortcut `id` of `sessionHandle`.
  void Activate(const QString& sessionHandle, const QString& id) {
    // The signal's arguments are the session path, the shortcut id, a fixed qulonglong 1 and an
    // empty options map. It is emitted from the desktop path, so receivers tell sessions apart
    // only by the first argument.
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QString::fromLatin1(kInterface), QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(sessionHandle)) << id << qulonglong(1)
           << QVariantMap();
    bus_.send(signal);
  }

  bool Connected() const { return bus_.isConnected(); }

  // These fields are public so tests can inspect them. `session` holds the last path CreateSession
  // made, `boundSession` the session BindShortcuts named, `shortcuts` every bound pair in arrival
  // order, and `closed` every path Close was called on.
  QString session;
  QString boundSession;
  QList<QPair<QString, QVariantMap>> shortcuts;
  QStringList closed;

 private:
  // qdbus_cast unpacks the a{sv} options argument into a QVariantMap. A missing index yields an
  // empty map, so lookups then return empty strings.
  static QVariantMap Options(const QDBusMessage& message, int at) {
    return qdbus_cast<QVariantMap>(message.arguments().value(at));
  }
  // ":1.7" as a Request path takes it: "1_7".
  static QString Sender(const QDBusMessage& message) {
    // D-Bus object path elements may hold only letters, digits and underscores, hence the colon is
    // dropped and each dot becomes an underscore.
    return message.service().mid(1).replace('.', '_');
  }
  void Reply(const QDBusMessage& message, const QVariantList& values) {
    bus_.send(message.createReply(values));
  }
  // Replies with the Request's path, then answers on it.
  void Answer(const QDBusMessage& message, const QVariantMap& options, uint response,
              const QVariantMap& results) {
    // Example: sender ":1.7" with handle_token "h1" gives
    // /org/freedesktop/portal/desktop/request/1_7/h1. The method reply carries that path, and the
    // Response signal sent on it carries the response code and then the results map:
    // session_handle for CreateSession, nothing for BindShortcuts.
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                .arg(Sender(message), options.value("handle_token").toString());
    Reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
    QDBusMessage answer = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    answer << response << results;
    bus_.send(answer);
  }

  QDBusConnection bus_;
  PortalBehaviour behaviour_;
};

// Each test gets a private bus and a client connection named "program" that plays the program's
// side. TearDown resets the QDBusConnection before disconnecting the name, because a named
// connection stays open while any QDBusConnection still refers to it.
class PortalShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ensures a QCoreApplication exists before any QtDBus use; qWaitFor and QSignalSpy::wait spin
    // its event loop.
    Application();
    ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start";
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromStdString(bus_.Address()), QStringLiteral("program")));
    ASSERT_TRUE(client_->isConnected());
  }
  void TearDown() override {
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
  }

  // Binds `key` and waits until the portal's answer is in.
  std::unique_ptr<PortalShortcut> Bind(const char* key) {
    const QKeySequence sequence = QKeySequence::fromString(QString::fromLatin1(key));
    // qWaitFor processes events for up to 10 s until the shortcut leaves kBinding, which lets the
    // portal's replies and Response signals be delivered. On time-out the expectation fails but
    // the shortcut is still returned, so the caller's state check shows where it stopped.
    auto shortcut =
        std::make_unique<PortalShortcut>(*client_, QStringLiteral("search"),
                                         QStringLiteral("Search the question"), *ChordOf(sequence));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shortcut->CurrentState() != PortalShortcut::State::kBinding; }, 10000));
    return shortcut;
  }

  test::PrivateSessionBus bus_;
  std::unique_ptr<QDBusConnection> client_;
};

// Modifiers become CTRL, ALT, SHIFT and LOGO (Meta maps to LOGO), joined by "+". Letter keys come
// out in lower case and punctuation by its key name, e.g. "Ctrl+," gives "CTRL+comma".
TEST(PortalTriggerTest, TheKeyInTheFormTheDesktopReads) {
  const std::pair<const char*, const char*> cases[] = {
      {"F9", "F9"},
      {"Ctrl+Alt+Q", "CTRL+ALT+q"},
      {"Shift+F1", "SHIFT+F1"},
      {"Meta+Return", "LOGO+Return"},
      {"Ctrl+,", "CTRL+comma"},
  };
  for (const auto& [key, trigger] : cases) {
    EXPECT_EQ(PortalTrigger(*ChordOf(QKeySequence::fromString(QString::fromLatin1(key)))),
              QString::fromLatin1(trigger))
        << key;
  }
}

TEST_F(PortalShortcutTest, BindsTheKeyAndReportsItsPressesOnly) {
  // Default behaviour: the interface is offered and both steps answer 0.
  StandInPortal portal(bus_.Address(), {});
  ASSERT_TRUE(portal.Connected());
  const auto shortcut = Bind("Ctrl+Alt+Q");
  ASSERT_EQ(shortcut->CurrentState(), PortalShortcut::State::kBound)
      << shortcut->Failure().toStdString();
  // The binding must name the same session that CreateSession produced.
  EXPECT_EQ(portal.boundSession, portal.session);
  ASSERT_EQ(portal.shortcuts.size(), 1);
  EXPECT_EQ(portal.shortcuts[0].first, QStringLiteral("search"));
  EXPECT_EQ(portal.shortcuts[0].second.value("preferred_trigger").toString(),
            QStringLiteral("CTRL+ALT+q"));
  EXPECT_EQ(portal.shortcuts[0].second.value("description").toString(),
            QStringLiteral("Search the question"));

  // The spy is created after binding, so it counts only the Activate calls below.
  QSignalSpy presses(shortcut.get(), &PortalShortcut::pressed);
  portal.Activate(portal.session, QStringLiteral("search"));
  ASSERT_TRUE(presses.wait(5000));
  // Another program's session and another shortcut are no press of ours.
  portal.Activate(portal.session + QStringLiteral("x"), QStringLiteral("search"));
  portal.Activate(portal.session, QStringLiteral("other"));
  portal.Activate(portal.session, QStringLiteral("search"));
  QTest::qWait(300);
  EXPECT_EQ(presses.size(), 2);
}

TEST_F(PortalShortcutTest, WithoutAPortalThatBindsTheKeyItIsUnavailable) {
  struct Case {
    const char* name;
    bool portalRuns;
    PortalBehaviour behaviour;
  };
  // In NoPortal nothing owns the portal name on the bus. NoGlobalShortcuts fails the Properties
  // check, SessionRefused answers CreateSession with 2, and DialogCancelled answers BindShortcuts
  // with 1.
  const Case cases[] = {
      {"NoPortal", false, {}},
      {"NoGlobalShortcuts", true, {false, 0, 0}},
      {"SessionRefused", true, {true, 2, 0}},
      {"DialogCancelled", true, {true, 0, 1}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<StandInPortal> portal;
    // The portal lives for one iteration only and is destroyed with `portal` at its end, so the
    // next case starts without it.
    if (c.portalRuns) portal = std::make_unique<StandInPortal>(bus_.Address(), c.behaviour);
    const auto shortcut = Bind("F9");
    EXPECT_EQ(shortcut->CurrentState(), PortalShortcut::State::kUnavailable) << c.name;
    EXPECT_FALSE(shortcut->Failure().isEmpty()) << c.name;
    // A session that was opened is closed again.
    if (portal && c.behaviour.offersInterface && c.behaviour.sessionResponse == 0) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return portal->closed.contains(portal->session); }, 5000))
          << c.name;
    }
  }
}

// In a Wayland session without such a portal the window tells the player,
// once, to bind the search command in the desktop's settings.
TEST_F(PortalShortcutTest, TheSearchKeyTellsHowToBindTheCommandWhereNoPortalBindsIt) {
  // No StandInPortal is created here, so nothing owns the portal name on the private bus that the
  // program is pointed at.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus_.Address()));
  qputenv("WAYLAND_DISPLAY", "wayland-test");
  SearchHotkey key("F9", true);
  QSignalSpy notices(&key, &SearchHotkey::notice);
  // Waits up to 10 s for the first notice, then 200 ms more so that a second notice, which must
  // not come, would be counted.
  ASSERT_TRUE(notices.wait(10000));
  QTest::qWait(200);
  ASSERT_EQ(notices.size(), 1);
  const QString line = notices[0][0].toString();
  EXPECT_TRUE(line.contains(QStringLiteral("quizassist --search"))) << line.toStdString();
  EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
  EXPECT_FALSE(key.Held());
  // WAYLAND_DISPLAY is removed so that later tests do not see a Wayland session.
  qunsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace qa
