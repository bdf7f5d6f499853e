// The search key: F9 unless the key file names another ([Hotkey] key), and
// held for the whole desktop while the program runs ([Hotkey] global) so
// that its presses run the search from any window, the receiver's above all.
// In an X11 session it is grabbed on the X server. In a Wayland session no
// program may grab keys: it is bound through the desktop portal where the
// desktop offers that (GlobalShortcuts), else the player binds the command
// "quizassist --search" in the desktop's keyboard settings.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "hotkey/global_hotkey.h"

class QSocketNotifier;

namespace qa {

class PortalShortcut;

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
  // Holds the key of `text` for the whole desktop when `global`, the way
  // the session allows (WAYLAND_DISPLAY set: a Wayland session).
  SearchHotkey(const std::string& text, bool global, QObject* parent = nullptr);
  ~SearchHotkey() override;

  const QKeySequence& Key() const { return key_; }
  // The key is held for the whole desktop (grabbed, or bound by the portal).
  bool Held() const;

 signals:
  // The key was pressed, whichever window had the focus (presses read
  // together count as one).
  void pressed();
  // The key works only inside the window, and this line (with its line
  // end) says why and what to do. Sent once, from the event loop.
  void notice(const QString& line);

 private:
  void GrabOnXServer(const HotkeyChord& chord);
  void BindThroughPortal(const HotkeyChord& chord);
  void ReadPresses();

  QKeySequence key_;
  std::unique_ptr<GlobalHotkey> grab_;
  // Watches the grab's connection; declared after it, so it goes first.
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<PortalShortcut> portalShortcut_;
};

}  // namespace qa
