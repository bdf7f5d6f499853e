// quizassist-scenario: runs the real main window of quizassist against the
// services named on the command line, performs a list of steps as a player
// would, and writes what the window then shows as JSON.
//
//   quizassist-scenario [--ocr-base URL] [--search-base URL] [--product-page URL]
//                       [--ca-file PEM] [--key-file PATH] [--api-key K] [--secret-key S]
//                       [--steps S1,S2,...] [--timeout-ms N] [--out FILE]
//                       [--screenshot FILE] [--interactive] [--phase-timeout-ms N]
//                       [--ocr-engine auto|cloud|local] [--answer-copies]
//
// --answer-copies claims this user's and display's instance as the program
// does, and answers later copies as it does: "quizassist --search" started
// meanwhile searches (wait for it with await-search).
//
// --ocr-engine names the engine that reads the question areas of this run
// (default cloud, the service the scenarios script); the key file keeps the
// engine it names.
//
// --phase-timeout-ms shortens the network time-outs of every request (each
// phase: connecting, then any silence), so that runs against stalled servers
// end soon.
//
// Steps:
//   token    click 按钮5 (access token)
//   search   click 按钮1
//   f9       press F9 in the active window
//   wait     wait until every list row shows a number or "搜索失败" (at most --timeout-ms),
//            then note the rows, 识别编辑框 and the browser's address
//   sync     print "sync" on stdout and wait for a line on stdin (lets a test
//            change the world between steps)
//   link     click 超级链接框1
//   shot     save a picture of the window to --screenshot
//   sleep=N  let the window run for N milliseconds
//   close    close the window (the keys are saved)
//   close-in=N  close the window N milliseconds from now, whatever the window
//            is doing then (e.g. "close-in=300,search" closes it during the
//            search); the steps end with the step under way at the close
//   settle   wait until every scoring thread has ended (at most --timeout-ms)
//   rss      note the resident memory and the heap in use of the process
//   pick=X,Y click "选择投屏窗口", then click at X, Y of the screen through the
//            X server, and wait until the pick has ended
//   choose   click "选择投屏窗口" and wait until the pick has ended (in a
//            Wayland session the desktop's chooser answers it)
//   frame=L,T,W,H  drag 透明标签1 to left L, top T, width W, height H (logical
//            pixels) inside 图片框1 with the mouse through the X server, which
//            counts the screen's device pixels (its corner onto
//            itself to shrink it, its middle to move it, its corner out)
//   activate make the window the active one (it has the keyboard focus)
//   await-search  wait until a search that no wait has seen yet, started
//            by any means (the search key pressed in another window
//            included), has shown its rows, then as "wait"
//   STEP*N   the step N times in a row, e.g. search*200
//
// A step's numbers after "=" may be separated by commas too: in
// "pick=700,120,search" the 120 belongs to the pick.
//
// During the steps every message box is answered with OK and recorded with
// its title and text. Without --interactive, URLs the program opens in the
// web browser are recorded, not opened, and the window is closed after the
// last step; with it the window then stays, for the user, until closed.
//
// The keys are saved at close to --key-file, or else to a key file that lives
// only as long as the run.
//
// The JSON: the texts of 编辑框1, 编辑框2 and 识别编辑框, the rows (both
// columns), the browser's address, the message boxes in order, the opened
// URLs, the sizes of the pictures in 图片框1 and 图片框2, the window's outer
// rectangle, each list cell change (with the number of the search it happened
// in and of the search that inserted its row), per search the milliseconds
// from the start of the run to its click, and from the click until the click
// returned, until its rows were shown and until every row showed its count
// (-1: never), the search each message box came in and when, when closing the
// window was due (close-in) and began (milliseconds from the start) and how
// long it took, the most scoring workers alive and holding a slot at any
// moment, the resident memory and the heap in use noted by "rss" steps (KiB),
// the receiver window the last search copied ("receiver": its id, top-level
// window id, class and title, and whether only its own area was copied; or
// "screen"), the receiver name the window shows, per row whether it is
// marked as the likely answer ("marked", also per wait), per search the
// width and height of the image that went to the OCR ("ocrImage"), the
// rectangle of 透明标签1 ("captureRegion", in logical pixels), the device
// pixels per logical pixel the window is drawn with ("devicePixelRatio") and
// its rectangle on the X server in the screen's pixels ("onScreen"; empty
// in a Wayland session), whether the search key was held on
// the X server while the window was up ("hotkeyHeld"), per search the engine
// that read its question area ("ocrEngine": cloud, local or none) and its
// milliseconds ("ocrMs"), and the key file as it stands after the run.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime, whose allocator replaces malloc's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "app/app_shell.h"
#include "app/single_instance.h"
#include "net/transport_settings.h"
#include "scoring/scoring_dispatcher.h"
#include "web_engine_asan_options.h"
#include "window/qstring_text.h"
#include "x_input.h"

namespace {

struct Options {
  qa::Endpoints endpoints;
  std::string keyFile;
  QString apiKey, secretKey;
  bool setApiKey = false, setSecretKey = false;
  QStringList steps;
  int timeoutMs = 20000;
  QString out;
  QString screenshot;
  bool interactive = false;
  bool answerCopies = false;
  int phaseTimeoutMs = 0;
  qa::OcrEngineChoice ocrEngine = qa::OcrEngineChoice::kCloud;
};

// The steps of --steps: split at commas, except that a number after a step
// with "=" continues that step ("pick=700,120" is one step).
QStringList SplitSteps(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
  QStringList steps;
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
    if (!steps.isEmpty() && steps.back().contains('=') && number.match(part).hasMatch()) {
      steps.back() += ',' + part;
    } else {
      steps.append(part);
    }
  }
  return steps;
}

// The engine the key file named before the run: the window saves it at
// close in place of the run's own (--ocr-engine).
qa::OcrEngineChoice storedOcrEngine = qa::OcrEngineChoice::kAuto;

void KeepStoredOcrEngine(qa::AppShell& shell) {
  shell.CurrentSettings().ocrEngine = storedOcrEngine;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "quizassist-scenario: %s\n", why);
  std::exit(2);
}

Options ParseOptions(const QStringList& args) {
  Options o;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&]() -> QString {
      if (i + 1 >= args.size()) Usage("an option lacks its value");
      return args[++i];
    };
    if (a == "--ocr-base")
      o.endpoints.ocrBase = value().toStdString();
    else if (a == "--search-base")
      o.endpoints.searchBase = value().toStdString();
    else if (a == "--product-page")
      o.endpoints.productPage = value().toStdString();
    else if (a == "--ca-file")
      o.endpoints.caFile = value().toStdString();
    else if (a == "--key-file")
      o.keyFile = value().toStdString();
    else if (a == "--api-key") {
      o.apiKey = value();
      o.setApiKey = true;
    } else if (a == "--secret-key") {
      o.secretKey = value();
      o.setSecretKey = true;
    } else if (a == "--steps")
      o.steps = SplitSteps(value());
    else if (a == "--timeout-ms")
      o.timeoutMs = value().toInt();
    else if (a == "--out")
      o.out = value();
    else if (a == "--screenshot")
      o.screenshot = value();
    else if (a == "--interactive")
      o.interactive = true;
    else if (a == "--answer-copies")
      o.answerCopies = true;
    else if (a == "--phase-timeout-ms")
      o.phaseTimeoutMs = value().toInt();
    else if (a == "--ocr-engine") {
      if (!qa::ParseOcrEngine(value().toStdString(), o.ocrEngine)) Usage("unknown --ocr-engine");
    } else
      Usage(("unknown argument " + a.toStdString()).c_str());
  }
  return o;
}

// The heap memory this process has in use, in KiB (the sanitizer's own
// allocator counts it under a sanitizer).
qint64 HeapInUseKib() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  return static_cast<qint64>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return static_cast<qint64>(mallinfo2().uordblks / 1024);
#endif
}

// The resident memory of this process in KiB.
qint64 ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Keeps the largest value each of two counts reaches, read every millisecond
// on a thread of its own (the user-interface thread is busy during searches):
// a sample, as the scoring reports no change of its counts.
class PeakSampler {
 public:
  PeakSampler(std::function<int()> first, std::function<int()> second)
      : thread_([this, first, second] {
          while (!stop_) {
            peakFirst_ = std::max(peakFirst_.load(), first());
            peakSecond_ = std::max(peakSecond_.load(), second());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~PeakSampler() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int PeakFirst() const { return peakFirst_; }
  int PeakSecond() const { return peakSecond_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> peakFirst_{0};
  std::atomic<int> peakSecond_{0};
  std::thread thread_;
};

// A row's result once its worker is done: its count, or the failed search.
bool IsFinalResult(const QString& text) {
  bool ok = false;
  text.toInt(&ok);
  return (ok && !text.isEmpty()) || text == QStringLiteral("搜索失败");
}

// Records URLs the program asks the desktop to open.
class BrowserRecorder : public QObject {
  Q_OBJECT
 public:
  QJsonArray opened;
 public slots:
  void open(const QUrl& url) { opened.append(url.toString()); }
};

class Scenario {
 public:
  Scenario(const Options& options, qa::AppShell& shell)
      : options_(options),
        shell_(shell),
        window_(shell.Window()),
        workers_([&shell] { return shell.Scoring().LiveWorkers(); },
                 [&shell] { return shell.Scoring().RunningWorkerCount(); }) {
    clock_.start();
    list_ = window_.findChild<QTreeWidget*>(QStringLiteral("超级列表框1"));
    QAbstractItemModel* model = list_->model();
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted,
        [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int first, int last) {
                       rowSearch_.erase(rowSearch_.begin() + first, rowSearch_.begin() + last + 1);
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { rowSearch_.clear(); });
    QObject::connect(
        model, &QAbstractItemModel::dataChanged,
        [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
          // Only the texts: a mark changes the looks of a row, not its cells.
          if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) OnDataChanged(from, to);
        });
    // Closing lets go of the key: note it while the window is up.
    hotkeyHeld_ = shell_.HotkeyHeld();
    // The scale the window is drawn at, and its rectangle as the X server
    // has it (in the screen's device pixels; none in a Wayland session).
    devicePixelRatio_ = window_.devicePixelRatioF();
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      qa::test::ScreenRectangle r;
      if (qa::test::WindowOnScreen(window_.winId(), r)) {
        onScreen_ = QJsonObject{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
      }
    }
    // Searches the steps did not click (the search key) are noted too.
    QObject::connect(&shell_, &qa::AppShell::searchStarted, [this] {
      if (!stepSearching_) StartSearch();
    });
    QObject::connect(&shell_, &qa::AppShell::searchFinished, [this] {
      if (searches_.empty()) return;
      Search& search = searches_.back();
      if (search.returnMs < 0) search.returnMs = search.clock.elapsed();
      search.ocrImage = PictureSize(qa::PictureBox::Crop);
      search.ocrEngine =
          QString::fromStdString(std::string(qa::OcrSourceName(shell_.LastOcrReading().source)));
      search.ocrMs = shell_.LastOcrReading().milliseconds;
    });
    answerTimer_.setInterval(10);
    QObject::connect(&answerTimer_, &QTimer::timeout, [this] { AnswerMessageBox(); });
    answerTimer_.start();
    // The stand-in search pages carry a certificate of the test CA.
    auto* view = window_.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    QObject::connect(view->page(), &QWebEnginePage::certificateError,
                     [](const QWebEngineCertificateError& error) {
                       auto copy = error;
                       if (copy.url().host() == QStringLiteral("127.0.0.1"))
                         copy.acceptCertificate();
                     });
  }

  // From now on the user answers the message boxes.
  void StopAnswering() { answerTimer_.stop(); }

  bool Run() {
    for (const QString& step : options_.steps) {
      const int star = step.lastIndexOf('*');
      const int times = star > 0 ? step.mid(star + 1).toInt() : 1;
      for (int i = 0; i < times; ++i) {
        if (!RunStep(star > 0 ? step.left(star) : step)) return false;
        if (closeAtMs_ >= 0) return true;  // closed during the step
      }
    }
    return true;
  }

  QJsonObject State(const BrowserRecorder& browser) {
    QJsonObject state;
    state["apiKey"] = qa::ToQString(window_.GetText(qa::EditBox::ApiKey));
    state["secretKey"] = qa::ToQString(window_.GetText(qa::EditBox::SecretKey));
    state["recognition"] = qa::ToQString(window_.GetText(qa::EditBox::Recognition));
    state["rows"] = Rows();
    state["marked"] = Marked();
    state["captureRegion"] = CaptureRegion();
    state["hotkeyHeld"] = hotkeyHeld_;
    state["address"] = window_.Address();
    state["messages"] = messages_;
    state["opened"] = browser.opened;
    state["screenPicture"] = PictureSize(qa::PictureBox::Screen);
    state["cropPicture"] = PictureSize(qa::PictureBox::Crop);
    const QRect frame = window_.frameGeometry();
    state["frame"] = QJsonObject{
        {"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}};
    state["devicePixelRatio"] = devicePixelRatio_;
    state["onScreen"] = onScreen_;
    state["cellLog"] = cellLog_;
    state["waits"] = waits_;
    QJsonArray searches;
    for (const Search& s : searches_) {
      searches.append(QJsonObject{{"clickMs", s.clickMs},
                                  {"returnMs", s.returnMs},
                                  {"rowsMs", s.rowsMs},
                                  {"countsMs", s.countsMs},
                                  {"ocrImage", s.ocrImage},
                                  {"ocrEngine", s.ocrEngine},
                                  {"ocrMs", s.ocrMs}});
    }
    state["searches"] = searches;
    state["scoringStopped"] = shell_.ScoringStopped();
    state["closeMs"] = closeMs_;
    state["closeAtMs"] = closeAtMs_;
    state["closeDueMs"] = closeDueMs_;
    workers_.Stop();
    state["maxLiveWorkers"] = workers_.PeakFirst();
    state["maxRunningWorkers"] = workers_.PeakSecond();
    state["rss"] = rss_;
    state["receiver"] = ReceiverJson(shell_.LastReceiver());
    state["receiverLabel"] = window_.findChild<QLabel*>(QStringLiteral("标签7"))->text();
    state["heap"] = heap_;
    return state;
  }

 private:
  struct Search {
    QElapsedTimer clock;
    qint64 clickMs = 0;
    qint64 returnMs = -1;
    qint64 rowsMs = -1;
    qint64 countsMs = -1;
    QJsonObject ocrImage;  // the size of 图片框2's picture when the search ended
    QString ocrEngine = QStringLiteral("none");  // which engine read the question area
    int ocrMs = 0;
  };

  bool RunStep(const QString& step) {
    if (step == "token") {
      Click("按钮5");
    } else if (step == "search") {
      StartSearch();
      stepSearching_ = true;
      Click("按钮1");
      stepSearching_ = false;
      searches_.back().returnMs = searches_.back().clock.elapsed();
    } else if (step == "f9") {
      window_.activateWindow();
      if (!QTest::qWaitForWindowActive(&window_)) return Fail("the window did not become active");
      StartSearch();
      stepSearching_ = true;
      QTest::keyClick(&window_, Qt::Key_F9);
      stepSearching_ = false;
    } else if (step == "activate") {
      window_.activateWindow();
      if (!QTest::qWaitForWindowActive(&window_)) return Fail("the window did not become active");
    } else if (step == "await-search") {
      return AwaitSearch();
    } else if (step.startsWith("frame=")) {
      return DragFrame(step.mid(6));
    } else if (step == "wait") {
      Wait();
    } else if (step == "sync") {
      std::cout << "sync" << std::endl;
      std::string line;
      std::getline(std::cin, line);
    } else if (step == "link") {
      auto* link = window_.findChild<QLabel*>(QStringLiteral("超级链接框1"));
      emit link->linkActivated(QStringLiteral("#"));
    } else if (step == "shot") {
      return Screenshot();
    } else if (step.startsWith("sleep=")) {
      QTest::qWait(step.mid(6).toInt());
    } else if (step == "close") {
      Close();
    } else if (step.startsWith("close-in=")) {
      const int delayMs = step.mid(9).toInt();
      closeDueMs_ = clock_.elapsed() + delayMs;
      QTimer::singleShot(delayMs, [this] { Close(); });
    } else if (step == "settle") {
      QElapsedTimer clock;
      clock.start();
      while (shell_.Scoring().LiveThreads() > 0 && clock.elapsed() < options_.timeoutMs) {
        QTest::qWait(5);
      }
    } else if (step.startsWith("pick=")) {
      return Pick(step.mid(5));
    } else if (step == "choose") {
      Click("按钮6");
      return AwaitPickEnd();
    } else if (step == "rss") {
      rss_.append(ResidentKib());
      heap_.append(HeapInUseKib());
    } else {
      return Fail("unknown step " + step);
    }
    return true;
  }

  bool Fail(const QString& why) {
    std::fprintf(stderr, "quizassist-scenario: %s\n", qPrintable(why));
    return false;
  }

  void Click(const char* name) {
    auto* button = window_.findChild<QPushButton*>(QString::fromUtf8(name));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Chooses the receiver as a player does: the button, then a click on the
  // screen that reaches the program through the X server.
  bool Pick(const QString& at) {
    const QStringList xy = at.split(',');
    bool xOk = false, yOk = false;
    const int x = xy.value(0).toInt(&xOk), y = xy.value(1).toInt(&yOk);
    if (xy.size() != 2 || !xOk || !yOk) return Fail("pick needs X,Y");
    Click("按钮6");
    if (!shell_.PickingReceiver()) return Fail("the pick did not start");
    if (!qa::test::ClickOnScreen(x, y)) return Fail("cannot click through the X server");
    return AwaitPickEnd();
  }

  bool AwaitPickEnd() {
    QElapsedTimer clock;
    clock.start();
    while (shell_.PickingReceiver() && clock.elapsed() < options_.timeoutMs) QTest::qWait(5);
    return !shell_.PickingReceiver() || Fail("the pick did not end");
  }

  static QJsonValue ReceiverJson(const qa::ReceiverWindow& receiver) {
    if (receiver.window == 0) return QStringLiteral("screen");
    return QJsonObject{{"id", static_cast<qint64>(receiver.window)},
                       {"topLevel", static_cast<qint64>(receiver.topLevel)},
                       {"class", QString::fromStdString(receiver.windowClass)},
                       {"title", QString::fromStdString(receiver.title)},
                       {"clientArea", receiver.clientArea}};
  }

  // Waits for a search no wait has seen (see await-search), then as Wait.
  bool AwaitSearch() {
    QElapsedTimer clock;
    clock.start();
    auto shown = [this] { return searches_.size() > waited_ && searches_.back().returnMs >= 0; };
    while (!shown() && clock.elapsed() < options_.timeoutMs) QTest::qWait(5);
    if (!shown()) return Fail("no search came");
    Wait();
    return true;
  }

  // Drags 透明标签1 through the X server: its bottom-right corner onto its
  // top-left one (the least size), its middle to put that corner at L, T,
  // then the bottom-right corner out to L + W, T + H.
  bool DragFrame(const QString& geometry) {
    const QStringList parts = geometry.split(',');
    std::array<int, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
      bool ok = false;
      v[i] = parts.value(static_cast<int>(i)).toInt(&ok);
      if (!ok || parts.size() != 4) return Fail("frame needs L,T,W,H");
    }
    auto* marker = window_.findChild<QWidget*>(QStringLiteral("透明标签1"));
    auto drag = [&](QPoint fromInMarker, QPoint toInBox) {
      const QPoint from = OnXScreen(marker->mapTo(&window_, fromInMarker));
      const QPoint to = OnXScreen(marker->parentWidget()->mapTo(&window_, toInBox));
      const QRect before = marker->geometry();
      if (!qa::test::DragOnScreen(from.x(), from.y(), to.x(), to.y())) return false;
      // The events come back through the X server: wait until the frame has
      // changed and then stayed still a while (or, for a drag that changes
      // nothing, a few seconds).
      QRect last = before;
      QElapsedTimer clock, still;
      clock.start();
      still.start();
      while (clock.elapsed() < 3000) {
        QTest::qWait(10);
        if (marker->geometry() != last) {
          last = marker->geometry();
          still.restart();
        } else if (last != before && still.elapsed() > 150) {
          break;
        }
      }
      return true;
    };
    const QRect r = marker->geometry();
    const QPoint corner(r.width() - 1, r.height() - 1);
    if (!drag(corner, r.topLeft())) return Fail("cannot drag through the X server");
    const QPoint middle(marker->width() / 2, marker->height() / 2);
    if (!drag(middle, QPoint(v[0], v[1]) + middle)) return Fail("cannot drag through the X server");
    const QPoint small(marker->width() - 1, marker->height() - 1);
    if (!drag(small, QPoint(v[0] + v[2] - 1, v[1] + v[3] - 1))) {
      return Fail("cannot drag through the X server");
    }
    return true;
  }

  // A point of the window in logical pixels as the X server counts it: the
  // screen's device pixels from the window's corner there. The toolkit
  // takes a device pixel of the window to the nearest logical one, so each
  // logical point has one here on every scale (at 125 % not every device
  // pixel's position from the screen's corner would).
  QPoint OnXScreen(QPoint inWindow) const {
    const qreal ratio = window_.devicePixelRatioF();
    qa::test::ScreenRectangle window;
    qa::test::WindowOnScreen(window_.winId(), window);
    return QPoint(window.x + qRound(inWindow.x() * ratio), window.y + qRound(inWindow.y() * ratio));
  }

  QJsonArray Marked() const {
    QJsonArray marked;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) marked.append(window_.IsRowMarked(i));
    return marked;
  }

  QJsonObject CaptureRegion() const {
    const QRect r = window_.findChild<QWidget*>(QStringLiteral("透明标签1"))->geometry();
    return QJsonObject{
        {"left", r.left()}, {"top", r.top()}, {"width", r.width()}, {"height", r.height()}};
  }

  void Close() {
    KeepStoredOcrEngine(shell_);
    closeAtMs_ = clock_.elapsed();
    QElapsedTimer closing;
    closing.start();
    window_.close();
    closeMs_ = closing.elapsed();
  }

  void StartSearch() {
    searches_.emplace_back();
    searches_.back().clock.start();
    searches_.back().clickMs = clock_.elapsed();
  }

  void Wait() {
    QElapsedTimer clock;
    clock.start();
    while (!AllCounted() && clock.elapsed() < options_.timeoutMs) QTest::qWait(5);
    waited_ = searches_.size();
    waits_.append(
        QJsonObject{{"timedOut", !AllCounted()},
                    {"rows", Rows()},
                    {"marked", Marked()},
                    {"recognition", qa::ToQString(window_.GetText(qa::EditBox::Recognition))},
                    {"address", window_.Address()}});
  }

  bool AllCounted() const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      if (!IsFinalResult(list_->topLevelItem(i)->text(1))) return false;
    }
    return true;
  }

  void OnRowsInserted(int first, int last) {
    rowSearch_.insert(rowSearch_.begin() + first, last - first + 1,
                      static_cast<int>(searches_.size()));
    if (!searches_.empty()) searches_.back().rowsMs = searches_.back().clock.elapsed();
  }

  void OnDataChanged(const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row(); ++row) {
      for (int column = from.column(); column <= to.column(); ++column) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (item == nullptr) continue;
        const int rowSearch = row < static_cast<int>(rowSearch_.size()) ? rowSearch_[row] : -1;
        cellLog_.append(QJsonObject{{"search", static_cast<int>(searches_.size())},
                                    {"rowSearch", rowSearch},
                                    {"row", row},
                                    {"column", column},
                                    {"text", item->text(column)}});
      }
    }
    if (searches_.empty() || searches_.back().countsMs >= 0) return;
    if (list_->topLevelItemCount() > 0 && AllCounted()) {
      searches_.back().countsMs = searches_.back().clock.elapsed();
    }
  }

  void AnswerMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    QString icon = "none";
    if (box->icon() == QMessageBox::Warning) icon = "exclamation";
    if (box->icon() == QMessageBox::Critical) icon = "stop";
    if (box->icon() == QMessageBox::Information) icon = "information";
    if (box->icon() == QMessageBox::Question) icon = "question";
    messages_.append(QJsonObject{{"title", box->windowTitle()},
                                 {"text", box->text()},
                                 {"icon", icon},
                                 {"buttons", static_cast<int>(box->buttons().size())},
                                 {"modal", box->windowModality() == Qt::ApplicationModal},
                                 {"search", static_cast<int>(searches_.size())},
                                 {"atMs", clock_.elapsed()}});
    box->button(QMessageBox::Ok)->click();
  }

  QJsonArray Rows() const {
    QJsonArray rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      rows.append(QJsonArray{list_->topLevelItem(i)->text(0), list_->topLevelItem(i)->text(1)});
    }
    return rows;
  }

  QJsonObject PictureSize(qa::PictureBox box) {
    const qa::Bytes bytes = window_.GetPicture(box);
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    return QJsonObject{{"width", image.width()}, {"height", image.height()}};
  }

  // What the screen shows of the window, the web view included.
  bool Screenshot() {
    if (options_.screenshot.isEmpty()) return Fail("shot needs --screenshot");
    QTest::qWait(300);  // let the web view paint
    const QRect frame = window_.frameGeometry();
    const QPixmap shot =
        window_.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(options_.screenshot, "PNG") || Fail("cannot write the screenshot");
  }

  const Options& options_;
  qa::AppShell& shell_;
  qa::MainWindow& window_;
  QTreeWidget* list_ = nullptr;
  std::vector<int> rowSearch_;  // per list row, the search that inserted it
  QElapsedTimer clock_;         // since the run began
  PeakSampler workers_;
  qint64 closeMs_ = -1;
  qint64 closeAtMs_ = -1;
  qint64 closeDueMs_ = -1;  // when "close-in" asked for it
  QJsonArray rss_;
  QJsonArray heap_;
  QTimer answerTimer_;
  std::vector<Search> searches_;
  bool stepSearching_ = false;  // a step clicks or keys the search it noted
  bool hotkeyHeld_ = false;
  double devicePixelRatio_ = 1.0;
  QJsonObject onScreen_;
  std::size_t waited_ = 0;  // searches a wait has seen
  QJsonArray messages_;
  QJsonArray cellLog_;
  QJsonArray waits_;
};

}  // namespace

int main(int argc, char** argv) {
  qa::AppShell::PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quizassist"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quizassist"));
  qa::AppShell::ApplyApplicationFont();
  const Options options = ParseOptions(QApplication::arguments());
  if (options.phaseTimeoutMs > 0) {
    qa::SetDefaultPhaseTimeout(std::chrono::milliseconds(options.phaseTimeoutMs));
  }

  BrowserRecorder browser;
  if (!options.interactive) {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
  }

  // Without --key-file the keys go to a key file of this run only.
  QTemporaryDir keyDir;
  const std::string keyFile = options.keyFile.empty()
                                  ? keyDir.filePath(QStringLiteral("Key.ini")).toStdString()
                                  : options.keyFile;
  qa::AppShell shell(options.endpoints, keyFile);
  std::unique_ptr<qa::SingleInstance> instance;
  if (options.answerCopies) {
    instance = std::make_unique<qa::SingleInstance>(
        qa::InstanceFolder(), qa::InstanceName(::getuid(), qa::InstanceDisplay()));
    if (instance->GetRole() != qa::SingleInstance::Role::kFirst) {
      std::fprintf(stderr, "quizassist-scenario: another copy runs on this display\n");
      return 1;
    }
    shell.AnswerLaterCopies(*instance);
  }
  // The run's engine, set before the event loop runs (the local engine
  // starts then unless the cloud is chosen).
  storedOcrEngine = shell.CurrentSettings().ocrEngine;
  shell.CurrentSettings().ocrEngine = options.ocrEngine;
  shell.Window().ShowOcrEngine(options.ocrEngine);
  if (options.setApiKey) shell.Window().SetText(qa::EditBox::ApiKey, qa::ToText(options.apiKey));
  if (options.setSecretKey) {
    shell.Window().SetText(qa::EditBox::SecretKey, qa::ToText(options.secretKey));
  }
  shell.Window().show();
  if (!QTest::qWaitForWindowExposed(&shell.Window())) {
    std::fprintf(stderr, "quizassist-scenario: the window was not shown\n");
    return 1;
  }
  QTest::qWait(50);

  Scenario scenario(options, shell);
  const bool ok = scenario.Run();
  if (options.interactive && shell.Window().isVisible()) {
    scenario.StopAnswering();
    QApplication::exec();
  }
  if (shell.Window().isVisible()) {
    KeepStoredOcrEngine(shell);
    shell.Window().close();
  }
  QJsonObject state = scenario.State(browser);
  QFile saved(QString::fromStdString(keyFile));
  state["keyFile"] =
      saved.open(QIODevice::ReadOnly) ? qa::ToQString(saved.readAll().toStdString()) : QString();

  if (!options.out.isEmpty()) {
    QFile out(options.out);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(state).toJson(QJsonDocument::Indented)) < 0) {
      std::fprintf(stderr, "quizassist-scenario: cannot write %s\n", qPrintable(options.out));
      return 1;
    }
    out.close();
  }
  if (!options.interactive) {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  }
  const int result = ok ? 0 : 1;
  if (!shell.ScoringStopped()) {
    std::fflush(nullptr);
    std::quick_exit(result);
  }
  return result;
}

#include "scenario_driver.moc"
