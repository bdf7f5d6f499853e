#include "window/receiver_pick.h"

namespace qa {

namespace {
// How often the clicks and keys of a pick are looked at.
constexpr int kPollMs = 15;
}  // namespace

ReceiverPicker::ReceiverPicker(QWidget* own, QObject* parent) : QObject(parent), own_(own) {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &ReceiverPicker::Poll);
}

ReceiverPicker::~ReceiverPicker() = default;

void ReceiverPicker::Start() {
  if (pick_) return;
  std::vector<WindowHandle> own;
  if (own_ != nullptr) own.push_back(static_cast<WindowHandle>(own_->window()->winId()));
  pick_ = std::make_unique<WindowPick>(own);
  if (!pick_->Started()) {
    pick_.reset();
    emit finished();
    return;
  }
  timer_.start();
}

void ReceiverPicker::Poll() {
  if (!pick_) return;
  const WindowPick::State state = pick_->Poll();
  if (state == WindowPick::State::kWaiting) return;
  timer_.stop();
  const std::unique_ptr<WindowPick> pick = std::move(pick_);
  if (state == WindowPick::State::kPicked)
    emit picked(ReceiverName(pick->Picked()), pick->Picked());
  emit finished();
}

}  // namespace qa
