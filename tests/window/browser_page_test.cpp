// What a page in the browser view may do: it shows live search pages with
// their scripts and ads, so nothing a page asks for may leave the view or
// interrupt the player.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <atomic>
#include <memory>

#include "qt_test_app.h"
#include "stand_in_server.h"
#include "web_engine_asan_options.h"
#include "window/main_window.h"
#include "window/qstring_text.h"
#include "x_server_environment.h"

namespace qa {
namespace {

// The global exists so that the X server environment is registered during static initialisation,
// before any test runs; gtest takes ownership of the environment object.
const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

// A camera and a microphone for the page to ask for: without devices the
// engine answers NotFoundError before any permission is asked.
const bool kFakeMediaDevices = [] {
  // The new flag is appended so that flags already set in the environment are kept. This runs in a
  // static initialiser because the engine reads the variable when it starts, and that must come
  // after this.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --use-fake-device-for-media-stream");
  return true;
}();

// Records every address handed to the desktop (mail programs, other
// applications) instead of opening it.
class DesktopHandOver : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
 public slots:
  // QDesktopServices calls this slot by the name passed to setUrlHandler, so that name and this
  // slot's name must stay the same.
  void open(const QUrl& url) { urls << url.toString(); }
};

// Tries everything the view must refuse; `results` fills in as the answers
// come (permission answers arrive later than the calls).
constexpr char kPushyPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>pushy</title></head><body>
<a id="file" href="file:///etc/hostname">file</a>
<a id="mail" href="mailto:player@example.com">mail</a>
<a id="app" href="quizassist-test-app://open">app</a>
<a id="data" href="data:text/html,hello">data</a>
<a id="blank" href="/popup-by-link" target="_blank">blank</a>
<a id="download" href="/download" download="answer.txt">download</a>
<input id="upload" type="file">
<script>
var results = {};
function run() {
  results.popup = String(window.open("/popup", "_blank"));
  results.alert = "called"; alert("alert"); results.alert = "returned";
  results.confirm = confirm("confirm?");
  results.prompt = String(prompt("prompt?", "default"));
  ["file", "mail", "app", "data", "blank", "download", "upload"].forEach(function (id) {
    document.getElementById(id).click();
  });
  Notification.requestPermission().then(function (p) { results.notifications = p; });
  navigator.mediaDevices.getUserMedia({video: true}).then(
    function () { results.camera = "granted"; }, function (e) { results.camera = e.name; });
  navigator.mediaDevices.getUserMedia({audio: true}).then(
    function () { results.microphone = "granted"; }, function (e) { results.microphone = e.name; });
  navigator.geolocation.getCurrentPosition(
    function () { results.location = "granted"; }, function (e) { results.location = "error " + e.code; });
  document.documentElement.requestFullscreen().then(
    function () { results.fullScreen = "granted"; }, function (e) { results.fullScreen = e.name; });
}
</script></body></html>)";

// Each test gets fresh server routes, an empty download directory, scheme handlers that record
// instead of opening, and a newly shown main window.
class BrowserPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestApplication();
    server_.Routes().Get("/pushy", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPushyPage, "text/html; charset=utf-8");
    });
    // The attachment header makes a navigation here a download rather than a page, so a saved file
    // would show up in downloads_.
    server_.Routes().Get("/download", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"answer.txt\"");
      response.set_content("the answer", "application/octet-stream");
    });
    // Both popup routes count their hits, whether they come from window.open or from the
    // target="_blank" link. popups_ is atomic because the handler may run outside the test thread.
    for (const char* path : {"/popup", "/popup-by-link"}) {
      server_.Routes().Get(path, [this](const httplib::Request&, httplib::Response& response) {
        ++popups_;
        response.set_content("popup", "text/html");
      });
    }
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(downloads_.isValid());
    // Any download the default profile saves goes to the temporary directory, which the refusal
    // test then expects to find empty.
    QWebEngineProfile::defaultProfile()->setDownloadPath(downloads_.path());
    // The three schemes the page links to that would leave the view are routed to handOver_, so
    // nothing is opened on the desktop.
    for (const char* scheme : {"mailto", "file", "quizassist-test-app"}) {
      QDesktopServices::setUrlHandler(scheme, &handOver_, "open");
    }
    window_ = std::make_unique<MainWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The view is found by its object name. If the name or the parent changes, the lookup yields
    // nullptr and every test stops here.
    view_ = window_->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    ASSERT_NE(view_, nullptr);
  }

  void TearDown() override {
    // The window is destroyed first. The handlers are then removed so the global QDesktopServices
    // table keeps no pointer to handOver_ after the fixture is gone.
    window_.reset();
    for (const char* scheme : {"mailto", "file", "quizassist-test-app"}) {
      QDesktopServices::unsetUrlHandler(scheme);
    }
  }

  // Loads `path` of the server through the window's own control operation.
  bool Load(const char* path) {
    // loaded only becomes true on a successful load. A failed load leaves it false, so qWaitFor
    // runs out after 15 s and Load returns false.
    std::atomic<bool> loaded{false};
    auto connection = QObject::connect(view_->page(), &QWebEnginePage::loadFinished,
                                       [&loaded](bool ok) { loaded = ok; });
    window_->SetAddress(ToText(QString::fromStdString(server_.BaseUrl() + path)));
    const bool done = QTest::qWaitFor([&] { return loaded.load(); }, 15000);
    // Disconnecting stops a later load in the same view from writing to this dead local.
    QObject::disconnect(connection);
    return done;
  }

  QJsonObject Evaluate(const QString& script) {
    QJsonObject value;
    bool answered = false;
    // The callback runs during qWaitFor's event processing. The script must yield a JSON object
    // string; anything else parses to an empty QJsonObject.
    view_->page()->runJavaScript(script, [&](const QVariant& result) {
      value = QJsonDocument::fromJson(result.toString().toUtf8()).object();
      answered = true;
    });
    (void)QTest::qWaitFor([&] { return answered; }, 5000);
    return value;
  }

  test::StandInServer server_;
  QTemporaryDir downloads_;
  DesktopHandOver handOver_;
  std::unique_ptr<MainWindow> window_;
  QWebEngineView* view_ = nullptr;
  std::atomic<int> popups_{0};
};

TEST_F(BrowserPageTest, RefusesEverythingAPageAsksForWithoutAsking) {
  ASSERT_TRUE(Load("/pushy"));
  const QUrl pageUrl = view_->page()->url();
  // Top-level widgets are counted before the page runs, so any dialog or window it opens raises
  // the count.
  const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
  // run() is synchronous, so an alert, confirm or prompt that really showed a dialog would hold
  // this call up.
  Evaluate(QStringLiteral("run(); JSON.stringify(results)"));
  // The permission answers come asynchronously; all of them must come.
  QJsonObject results;
  const QStringList answers = {"notifications", "camera", "microphone", "location", "fullScreen"};
  (void)QTest::qWaitFor(
      [&] {
        // The page is polled until all five asynchronous answers are present, for at most 10 s.
        results = Evaluate(QStringLiteral("JSON.stringify(results)"));
        for (const QString& key : answers) {
          if (!results.contains(key)) return false;
        }
        return true;
      },
      10000);
  QTest::qWait(300);  // time for a window, a download or a navigation to show up

  struct Expected {
    const char* key;
    const char* value;
  };
  // A null from window.open means no window was made. "returned" for alert means the call came
  // back without a dialog. A null prompt means no answer was given.
  const Expected expected[] = {
      {"popup", "null"},           {"alert", "returned"},         {"prompt", "null"},
      {"notifications", "denied"}, {"camera", "NotAllowedError"}, {"microphone", "NotAllowedError"},
      {"location", "error 1"},  // PERMISSION_DENIED
      {"fullScreen", "TypeError"},
  };
  for (const auto& [key, value] : expected) {
    // toVariant().toString() turns a missing key into an empty string, so the failure names the
    // key instead of stopping.
    EXPECT_EQ(results.value(QLatin1String(key)).toVariant().toString(), QLatin1String(value))
        << key;
  }
  EXPECT_FALSE(results.value(QStringLiteral("confirm")).toBool());

  EXPECT_EQ(popups_.load(), 0) << "a new window was opened";
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << "a dialog or window appeared";
  EXPECT_EQ(view_->page()->url(), pageUrl) << "the view left the page";
  EXPECT_TRUE(handOver_.urls.isEmpty()) << handOver_.urls.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(
      QDir(downloads_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      << "a download was saved";
}

// The refusals must not stop ordinary navigation: a plain load of a served page still lands in the
// view.
TEST_F(BrowserPageTest, StillShowsTheSearchPagesItIsGiven) {
  ASSERT_TRUE(Load("/popup"));
  EXPECT_EQ(view_->page()->url().path(), QStringLiteral("/popup"));
}

}  // namespace
}  // namespace qa

#include "browser_page_test.moc"
