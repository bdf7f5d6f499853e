#include "capture/receiver_source_cast.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "capture/cast_stream.h"
#include "capture/make_bitmap.h"
#include "capture/screen_cast_portal.h"
#include "capture/sway_windows.h"

namespace qa {

namespace {

// How long a search waits for a cast being set up (the portal answers in a
// few tens of milliseconds when it asks nobody), and for the first frame of
// a new stream (it comes within some tens of milliseconds).
constexpr int kSetupPatienceMs = 3000;
constexpr std::chrono::milliseconds kFramePatience{1000};

// The lines 识别编辑框 shows when there is no picture.
constexpr char kNoPortal[] =
    "屏幕投屏不可用：桌面没有提供投屏接口（xdg-desktop-portal），请安装并登录后再搜索";
constexpr char kCancelled[] = "没有选择投屏窗口：请点“选择投屏窗口”，在桌面的对话框里选择投屏窗口";
constexpr char kRefused[] = "桌面拒绝了屏幕投屏：请点“选择投屏窗口”再选一次，或再搜索一次";
constexpr char kNoPipewire[] =
    "收不到屏幕投屏的画面（PipeWire）：请确认 PipeWire 在运行，再搜索一次";
constexpr char kNotYet[] = "屏幕投屏还没有开始：请在桌面的对话框里选择投屏窗口，再搜索一次";
constexpr char kEnded[] = "屏幕投屏已结束（投屏窗口可能已关闭）：打开投屏软件后再搜索一次";
constexpr char kNoFrame[] = "屏幕投屏没有送来画面：请再搜索一次";
constexpr char kNotOnScreen[] = "屏幕上没有找到投屏窗口：请打开投屏软件，这次用整个屏幕";

const char* LineOf(ScreenCastSetup::Failure failure) {
  switch (failure) {
    case ScreenCastSetup::Failure::kNoPortal:
      return kNoPortal;
    case ScreenCastSetup::Failure::kCancelled:
      return kCancelled;
    case ScreenCastSetup::Failure::kRefused:
    case ScreenCastSetup::Failure::kNone:
      break;
  }
  return kRefused;
}

// The part of `frame` that shows `area` of the desktop, when the frame shows
// the monitor at `origin` (desktop coordinates) `logicalWidth` wide.
std::optional<ScreenRect> AreaInFrame(const CastFrame& frame, const ScreenRect& area,
                                      const QPoint& origin, int logicalWidth) {
  if (logicalWidth <= 0) return std::nullopt;
  const double scale = static_cast<double>(frame.width) / logicalWidth;
  const auto at = [scale](int v) { return static_cast<int>(v * scale + 0.5); };
  const int left = std::max(0, at(area.x - origin.x()));
  const int top = std::max(0, at(area.y - origin.y()));
  const int right = std::min(frame.width, at(area.x - origin.x() + area.width));
  const int bottom = std::min(frame.height, at(area.y - origin.y() + area.height));
  if (left >= right || top >= bottom) return std::nullopt;
  return ScreenRect{left, top, right - left, bottom - top};
}

Bytes BitmapOf(const CastFrame& frame, const ScreenRect& part) {
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
  return MakeBitmap32(part.width, part.height,
                      frame.pixels.data() + stride * part.y + 4 * static_cast<std::size_t>(part.x),
                      stride);
}

class ScreenCastSource;

// "选择投屏窗口": a new cast, chosen in the desktop's dialog.
struct ChoiceState {
  ReceiverChoice::State state = ReceiverChoice::State::kWaiting;
};

class CastChoice : public ReceiverChoice {
 public:
  CastChoice(ScreenCastSource& source, std::shared_ptr<ChoiceState> state)
      : source_(source), state_(std::move(state)) {}
  ~CastChoice() override;
  State Poll() override { return state_->state; }
  std::string PickedName() const override { return {}; }

 private:
  ScreenCastSource& source_;
  std::shared_ptr<ChoiceState> state_;
};

class ScreenCastSource : public ReceiverSource {
 public:
  explicit ScreenCastSource(ScreenCastHooks hooks) : hooks_(std::move(hooks)) {
    Start(QString::fromStdString(hooks_.restoreToken));
  }

  ~ScreenCastSource() override {
    // The stream first: its node goes with the portal's session.
    stream_.reset();
    cast_.reset();
  }

  ReceiverShot Shoot(const std::string& name) override {
    ReceiverShot shot;
    if (state_ == State::kReady && stream_->Ended()) {
      Drop();
      shot.problem = kEnded;
      return shot;
    }
    if (state_ == State::kIdle) Start(QString::fromStdString(token_));
    WaitForSetup();
    if (state_ != State::kReady) {
      shot.problem = state_ == State::kStarting ? kNotYet : problem_;
      // A setup that failed is tried anew by the next search.
      if (state_ == State::kFailed) state_ = State::kIdle;
      return shot;
    }
    CastFrame frame;
    switch (stream_->TakeFrame(kFramePatience, frame)) {
      case CastStream::Take::kFrame:
        break;
      case CastStream::Take::kNoFrame:
        shot.problem = kNoFrame;
        return shot;
      case CastStream::Take::kEnded:
        Drop();
        shot.problem = kEnded;
        return shot;
    }
    Cut(frame, name, shot);
    return shot;
  }

  std::unique_ptr<ReceiverChoice> Choose(const std::vector<WindowHandle>&) override {
    auto state = std::make_shared<ChoiceState>();
    choice_ = std::make_unique<ScreenCastSetup>(
        QString(),
        [this, state](ScreenCastSetup::Failure failure, ScreenCast cast, const QString& detail) {
          portal::DeleteLater(choice_);
          if (failure == ScreenCastSetup::Failure::kNone && Adopt(std::move(cast))) {
            // The chosen cast replaces one still being set up.
            portal::DeleteLater(setup_);
            state->state = ReceiverChoice::State::kPicked;
          } else {
            Report(detail);
            state->state = ReceiverChoice::State::kCancelled;
          }
        });
    return std::make_unique<CastChoice>(*this, std::move(state));
  }

  void CancelChoice() { choice_.reset(); }

  std::string Label(const std::string& name) const override {
    if (state_ != State::kReady) return "投屏窗口：等待桌面的屏幕投屏（点“选择投屏窗口”选择）";
    if (cast_->window) return "投屏窗口：桌面投屏所选的窗口";
    return "投屏窗口：屏幕上的 " +
           (name.empty() ? std::string("CHWindow、UxPlay、scrcpy（自动）") : name);
  }

 private:
  enum class State { kIdle, kStarting, kReady, kFailed };

  void Start(const QString& token) {
    state_ = State::kStarting;
    setup_ = std::make_unique<ScreenCastSetup>(
        token, [this](ScreenCastSetup::Failure failure, ScreenCast cast, const QString& detail) {
          portal::DeleteLater(setup_);
          if (failure != ScreenCastSetup::Failure::kNone) {
            state_ = State::kFailed;
            problem_ = LineOf(failure);
            Report(detail);
            Changed();
            return;
          }
          Adopt(std::move(cast));
        });
  }

  // Takes over a cast that was set up: its stream, its token.
  bool Adopt(ScreenCast cast) {
    stream_.reset();
    cast_.reset();
    std::string why;
    // PipeWire gets a descriptor of its own; the portal's goes with `cast`.
    const int fd = ::fcntl(cast.pipewire.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    stream_ = fd >= 0 ? CastStream::Open(fd, cast.node, why) : nullptr;
    if (!stream_) {
      state_ = State::kFailed;
      problem_ = kNoPipewire;
      Report(QString::fromStdString(why));
      Changed();
      return false;
    }
    cast_ = std::make_unique<ScreenCast>(std::move(cast));
    state_ = State::kReady;
    if (!cast_->restoreToken.isEmpty()) {
      token_ = cast_->restoreToken.toStdString();
      if (hooks_.tokenChanged) hooks_.tokenChanged(token_);
    }
    Changed();
    return true;
  }

  // Ends the cast; the next search sets up a new one.
  void Drop() {
    stream_.reset();
    cast_.reset();
    state_ = State::kIdle;
    Changed();
  }

  void WaitForSetup() {
    QElapsedTimer clock;
    clock.start();
    while (state_ == State::kStarting && clock.elapsed() < kSetupPatienceMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
      if (state_ == State::kStarting) ::usleep(1000);
    }
  }

  // The picture from the frame: a window's cast whole; a monitor's cut to
  // the receiver's rectangle where the compositor tells it.
  void Cut(const CastFrame& frame, const std::string& name, ReceiverShot& shot) {
    const ScreenRect whole{0, 0, frame.width, frame.height};
    shot.receiver.window = cast_->node;
    shot.receiver.clientArea = true;
    if (cast_->window) {
      shot.picture = BitmapOf(frame, whole);
      return;
    }
    const std::optional<SwayWindow> found = FindSwayWindow(name);
    std::optional<ScreenRect> part;
    if (found) {
      const QPoint output(found->output.x, found->output.y);
      const QPoint origin = cast_->position.value_or(output);
      // Where the cast monitor is the receiver's output, sway's logical
      // width of it gives the frame's scale: xdg-desktop-portal-wlr reports
      // the stream's size in the output's pixels (2560 for an output 1280
      // logical pixels wide at 200 %), where the portal's documentation asks
      // for logical ones.
      const int logicalWidth =
          origin == output || !cast_->size ? found->output.width : cast_->size->width();
      part = AreaInFrame(frame, found->area, origin, logicalWidth);
    }
    if (part) {
      shot.receiver.windowClass = found->appId;
      shot.receiver.title = found->title;
      shot.picture = BitmapOf(frame, *part);
      return;
    }
    // The whole monitor: the player fits the frame on the receiver.
    shot.receiver = {};
    shot.picture = BitmapOf(frame, whole);
    if (std::getenv("SWAYSOCK") != nullptr) shot.problem = kNotOnScreen;
  }

  void Changed() {
    if (hooks_.changed) hooks_.changed();
  }

  // What failed, for whoever reads the program's error output.
  static void Report(const QString& detail) {
    if (!detail.isEmpty())
      std::fprintf(stderr, "quizassist: screen cast: %s\n", qPrintable(detail));
  }

  ScreenCastHooks hooks_;
  std::string token_ = hooks_.restoreToken;
  State state_ = State::kIdle;
  const char* problem_ = kRefused;
  std::unique_ptr<ScreenCastSetup> setup_;
  std::unique_ptr<ScreenCastSetup> choice_;
  std::unique_ptr<ScreenCast> cast_;
  std::unique_ptr<CastStream> stream_;
};

CastChoice::~CastChoice() {
  if (state_->state == State::kWaiting) source_.CancelChoice();
}

}  // namespace

std::unique_ptr<ReceiverSource> MakeScreenCastSource(ScreenCastHooks hooks) {
  return std::make_unique<ScreenCastSource>(std::move(hooks));
}

}  // namespace qa
