/*
 * Runs one pick at a time. Start asks the source for a choice, leaving out this program's
 * top-level window, and a 15 ms timer polls that choice until it stops waiting. It then emits
 * picked only on a pick, and finished either way.
 */
#include "window/receiver_pick.h"

namespace qa {

namespace {
// How often the clicks and keys of a pick are looked at.
constexpr int kPollMs = 15;
}  // namespace

ReceiverPicker::ReceiverPicker(ReceiverSource& source, QWidget* own, QObject* parent)
    : QObject(parent), source_(source), own_(own) {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &ReceiverPicker::Poll);
}

ReceiverPicker::~ReceiverPicker() = default;

void ReceiverPicker::Start() {
  if (choice_) return;
  std::vector<WindowHandle> own;
  if (own_ != nullptr) own.push_back(static_cast<WindowHandle>(own_->window()->winId()));
  choice_ = source_.Choose(own);
  if (!choice_) {
    emit finished();
    return;
  }
  timer_.start();
}

void ReceiverPicker::Poll() {
  if (!choice_) return;
  const ReceiverChoice::State state = choice_->Poll();
  if (state == ReceiverChoice::State::kWaiting) return;
  timer_.stop();
  // The choice is taken out before emitting, so Running is false inside the handlers, and a
  // handler may Start a new pick.
  const std::unique_ptr<ReceiverChoice> choice = std::move(choice_);
  if (state == ReceiverChoice::State::kPicked) emit picked(choice->PickedName());
  emit finished();
}

}  // namespace qa
