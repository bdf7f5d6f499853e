// A window stand-in for testing the commands and the scoring threads: it keeps
// what the operations set and records what they show, serialising every
// operation the way the user-interface thread does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_window.h"
#include "controls/control_operations.h"

namespace qa::test {

// The three arguments of one ShowMessage call, kept in the order of the call.
struct ShownMessage {
  Text text;
  int flags = 0;
  Text title;
};

class FakeControls : public ControlOperations {
 public:
  // Column 0 of the list maps to option, and every other column maps to result.
  struct Row {
    Text option;
    Text result;
    bool marked = false;
  };
  // Every write of a list cell, in order.
  struct CellWrite {
    int row;
    int column;
    Text text;
  };

  // Each operation that changes rows, texts or messages notifies changed_, which makes WaitUntil
  // check its condition again.
  void DeleteAllRows() override {
    std::lock_guard lock(mutex_);
    rows_.clear();
    changed_.notify_all();
  }
  int InsertRow() override {
    std::lock_guard lock(mutex_);
    rows_.push_back({});
    changed_.notify_all();
    // Index of the new row: 0 for the first row in an empty list.
    return static_cast<int>(rows_.size()) - 1;
  }
  void SetCellText(int row, int column, const Text& text) override {
    std::lock_guard lock(mutex_);
    // Every write is recorded before the bounds check, so CellWrites also shows writes that landed
    // on no row, for example row 3 of a two-row list.
    cellWrites_.push_back({row, column, text});
    changed_.notify_all();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    (column == 0 ? rows_[row].option : rows_[row].result) = text;
  }
  Text GetCellText(int row, int column) override {
    std::lock_guard lock(mutex_);
    // A row outside the list reads as empty text instead of failing.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return column == 0 ? rows_[row].option : rows_[row].result;
  }
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
  }
  void SetRowMarked(int row, bool marked) override {
    std::lock_guard lock(mutex_);
    // An out-of-range row is ignored, but waiters are still woken.
    if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row].marked = marked;
    changed_.notify_all();
  }
  void AppendText(const Text& text) override {
    std::lock_guard lock(mutex_);
    // recognition_ is the same text that SetText and GetText use for every box other than ApiKey
    // and SecretKey.
    recognition_ += text;
    changed_.notify_all();
  }
  void SetText(EditBox box, const Text& text) override {
    std::lock_guard lock(mutex_);
    EditText(box) = text;
    changed_.notify_all();
  }
  Text GetText(EditBox box) override {
    std::lock_guard lock(mutex_);
    return EditText(box);
  }
  void SetPicture(PictureBox box, const Bytes& image) override {
    // Pictures, the address and opened links do not notify changed_. A WaitUntil on them is
    // checked only when other changes happen or when the limit runs out.
    std::lock_guard lock(mutex_);
    (box == PictureBox::Screen ? screenPicture_ : cropPicture_) = image;
  }
  Bytes GetPicture(PictureBox box) override {
    std::lock_guard lock(mutex_);
    return box == PictureBox::Screen ? screenPicture_ : cropPicture_;
  }
  const WindowRenderer& ScreenBoxWindow() override { return screenBox_; }
  CaptureRegion GetCaptureRegion() override { return {8, 98, 224, 166}; }
  // The size is logical, and the ratio to device pixels comes separately from ScreenBoxPixelRatio.
  PictureSize ScreenBoxSize() override { return {screenBox_.width, screenBox_.height}; }
  double ScreenBoxPixelRatio() override { return screenBox_.ratio; }
  void SetAddress(const Text& url) override {
    std::lock_guard lock(mutex_);
    address_ = url;
  }
  void ShowMessage(const Text& text, int flags, const Text& title) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, flags, title});
    changed_.notify_all();
  }
  void OpenInBrowser(const Text& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  // pumps_ is atomic, so counting needs no lock.
  void PumpEvents(int) override { ++pumps_; }
  void Invoke(const std::function<void()>& step) override {
    // The step runs under mutex_, which serialises it with every other operation. The mutex is
    // recursive, so the step may call those operations itself.
    std::lock_guard lock(mutex_);
    step();
  }

  // What the window shows.
  std::vector<Row> Rows() {
    std::lock_guard lock(mutex_);
    // Readers return copies, so the caller can inspect them after the lock is released.
    return rows_;
  }
  std::vector<CellWrite> CellWrites() {
    std::lock_guard lock(mutex_);
    return cellWrites_;
  }
  std::vector<ShownMessage> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<Text> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  Text Address() {
    std::lock_guard lock(mutex_);
    return address_;
  }
  int Pumps() const { return pumps_; }

  // Waits until `shown` (which may call the readers above) holds, looking
  // again at each change of the rows, texts or messages; false after `limit`.
  bool WaitUntil(const std::function<bool()>& shown,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    // wait_for checks shown once before sleeping and again after each notify. It releases mutex_
    // while asleep, and shown runs with mutex_ held, which the recursive mutex allows for the
    // readers.
    return changed_.wait_for(lock, limit, shown);
  }

  // Fills the list with rows of the given options.
  void SetRows(const std::vector<Text>& options) {
    std::lock_guard lock(mutex_);
    rows_.clear();
    // New rows have empty results and no mark, and nothing is added to cellWrites_.
    for (const Text& option : options) rows_.push_back({option, {}});
    changed_.notify_all();
  }

  // 图片框1 renders as a box of this logical size and colour (blue, green,
  // red), shown at `ratio` device pixels per logical pixel.
  struct ScreenBox : WindowRenderer {
    int width = 248, height = 392;
    double ratio = 1.0;
    std::uint8_t blue = 0x80, green = 0x40, red = 0x20;
    bool RenderWindow(WindowPixels& out) const override {
      const PictureSize pixels = DeviceSize({width, height}, ratio);
      out.width = pixels.width;
      out.height = pixels.height;
      // The size_t cast keeps the multiplication from overflowing int. Each device pixel takes
      // four bytes in blue, green and red order, with the fourth byte left at 0, so a 2 x 2 device
      // size gives 16 bytes.
      out.rows.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
      for (std::size_t i = 0; i < out.rows.size(); i += 4) {
        out.rows[i] = blue;
        out.rows[i + 1] = green;
        out.rows[i + 2] = red;
      }
      return true;
    }
  } screenBox_;

 private:
  Text& EditText(EditBox box) {
    switch (box) {
      case EditBox::ApiKey:
        return apiKey_;
      case EditBox::SecretKey:
        return secretKey_;
      // Every box other than the two key boxes maps to the recognition text.
      default:
        return recognition_;
    }
  }

  // A recursive mutex lets Invoke steps and WaitUntil conditions call the locking methods again on
  // the same thread.
  std::recursive_mutex mutex_;
  // std::condition_variable works only with std::mutex, so a recursive mutex needs the _any
  // variant.
  std::condition_variable_any changed_;
  std::vector<Row> rows_;
  // cellWrites_ only grows: DeleteAllRows and SetRows leave it as it is.
  std::vector<CellWrite> cellWrites_;
  std::vector<ShownMessage> messages_;
  std::vector<Text> opened_;
  Text apiKey_, secretKey_, recognition_, address_;
  Bytes screenPicture_, cropPicture_;
  std::atomic<int> pumps_{0};
};

}  // namespace qa::test
