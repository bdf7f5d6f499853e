// The search key: F9 unless the key file names another ([Hotkey] key), and
// held on the X server while the program runs ([Hotkey] global) so that its
// presses run the search from any window, the receiver's above all.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "hotkey/global_hotkey.h"

class QSocketNotifier;

namespace qa {

// The key of a [Hotkey] key text in Qt's portable form ("F9", "Ctrl+Alt+Q"):
// F9 when Qt cannot read it, when it names more than one combination, or a
// key that cannot be grabbed.
QKeySequence SearchKeyOf(const std::string& text);

// The combination to grab for a key sequence of one combination; nothing for
// a key without an X keysym (or a lock or modifier key on its own).
std::optional<HotkeyChord> ChordOf(const QKeySequence& key);

class SearchHotkey : public QObject {
  Q_OBJECT

 public:
  // Grabs the key of `text` on the X server when `global`.
  SearchHotkey(const std::string& text, bool global, QObject* parent = nullptr);
  ~SearchHotkey() override;

  const QKeySequence& Key() const { return key_; }
  // The key is held on the X server.
  bool Held() const;
  // Another program holds the key, so it works only inside the window.
  bool Taken() const;

 signals:
  // The key was pressed, whichever window had the focus (presses read
  // together count as one).
  void pressed();

 private:
  void ReadPresses();

  QKeySequence key_;
  std::unique_ptr<GlobalHotkey> grab_;
  // Watches the grab's connection; declared after it, so it goes first.
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qa
