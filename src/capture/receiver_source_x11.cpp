// The X11 backend of the receiver's picture: the find, copy and pick of
// mirror_window.h.
#include "capture/receiver_source.h"

namespace qa {

namespace {

// Translates WindowPick's three states into ReceiverChoice's. The pick is built from the caller's
// own windows.
class X11Choice : public ReceiverChoice {
 public:
  explicit X11Choice(const std::vector<WindowHandle>& own) : pick_(own) {}
  bool Started() const { return pick_.Started(); }
  State Poll() override {
    switch (pick_.Poll()) {
      case WindowPick::State::kWaiting:
        return State::kWaiting;
      case WindowPick::State::kPicked:
        return State::kPicked;
      case WindowPick::State::kCancelled:
        break;
    }
    // kCancelled, and any value the switch does not list, both end here as cancelled.
    return State::kCancelled;
  }
  std::string PickedName() const override { return ReceiverName(pick_.Picked()); }

 private:
  WindowPick pick_;
};

class X11ReceiverSource : public ReceiverSource {
 public:
  // The window is looked up by name on every call, and its picture is taken from whatever was
  // found. No state is kept between calls.
  ReceiverShot Shoot(const std::string& name) override {
    ReceiverShot shot;
    shot.receiver = FindReceiverWindow(name);
    shot.picture = ScreenshotReceiver(shot.receiver);
    return shot;
  }

  std::unique_ptr<ReceiverChoice> Choose(const std::vector<WindowHandle>& own) override {
    auto choice = std::make_unique<X11Choice>(own);
    // Callers get nullptr, not a choice object, when the pick could not start.
    if (!choice->Started()) return nullptr;
    return choice;
  }

  std::string Label(const std::string& name) const override {
    // An empty name gives the automatic label listing the receivers searched for; otherwise the
    // name follows the prefix.
    return name.empty() ? "投屏窗口：自动（CHWindow、UxPlay、scrcpy）" : "投屏窗口：" + name;
  }
};

}  // namespace

std::unique_ptr<ReceiverSource> MakeX11ReceiverSource() {
  return std::make_unique<X11ReceiverSource>();
}

}  // namespace qa
