/*
 * Turns a [Hotkey] key text into a Qt key sequence and an X keysym chord. When the key is global,
 * it holds that chord either by an X server grab, whose connection a socket notifier watches, or
 * by a portal shortcut on the session bus. Both paths end in the pressed signal, and failures go
 * out through notice. SearchKeyOf keeps only sequences that ChordOf accepts, so the constructor's
 * *ChordOf(key_) always has a value.
 */
#include "app/search_hotkey.h"

#include <X11/keysym.h>

#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>

#include "hotkey/portal_shortcut.h"

namespace qa {

namespace {

// X keysyms of the keys that are neither letters, digits, function keys nor
// Latin-1 characters.
struct NamedKey {
  Qt::Key key;
  std::uint32_t keysym;
};
// Searched one by one, after the ranges in KeysymOf. Return maps to the main Return key and Enter
// to keypad Enter.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_Menu, XK_Menu},
};

std::optional<std::uint32_t> KeysymOf(int key) {
  // Both ranges are consecutive: Qt::Key_F5 gives XK_F1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + (key - Qt::Key_F1);
  // Qt names letters by their capitals; the key gives the small letter.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
  // Digits, punctuation and the other Latin-1 characters are their own keysym.
  if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF)) {
    return static_cast<std::uint32_t>(key);
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return named.keysym;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HotkeyChord> ChordOf(const QKeySequence& key) {
  // An empty sequence, or a chord such as "Ctrl+K, Ctrl+C", has no single combination to grab.
  if (key.count() != 1) return std::nullopt;
  const QKeyCombination combination = key[0];
  const std::optional<std::uint32_t> keysym = KeysymOf(combination.key());
  if (!keysym) return std::nullopt;
  // Only these four modifiers carry over; a keypad modifier, for one, is dropped.
  const Qt::KeyboardModifiers qtModifiers = combination.keyboardModifiers();
  unsigned modifiers = 0;
  if (qtModifiers & Qt::ShiftModifier) modifiers |= kHotkeyShift;
  if (qtModifiers & Qt::ControlModifier) modifiers |= kHotkeyControl;
  if (qtModifiers & Qt::AltModifier) modifiers |= kHotkeyAlt;
  if (qtModifiers & Qt::MetaModifier) modifiers |= kHotkeySuper;
  return HotkeyChord{*keysym, modifiers};
}

QKeySequence SearchKeyOf(const std::string& text) {
  const QKeySequence key =
      QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
  // Example: unreadable text yields an empty sequence, "Ctrl+K, Ctrl+C" has two combinations, and
  // a key without a keysym has no chord; each falls back to F9, which ChordOf accepts.
  return ChordOf(key) ? key : QKeySequence(Qt::Key_F9);
}

SearchHotkey::SearchHotkey(const std::string& text, bool global, QObject* parent)
    : QObject(parent), key_(SearchKeyOf(text)) {
  // A key that is not global sets only key_, and Held stays false.
  if (!global) return;
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    GrabOnXServer(*ChordOf(key_));
  } else {
    BindThroughPortal(*ChordOf(key_));
  }
}

SearchHotkey::~SearchHotkey() = default;

void SearchHotkey::GrabOnXServer(const HotkeyChord& chord) {
  grab_ = std::make_unique<GlobalHotkey>(chord);
  // A zero timer sends the notice from the event loop, after the constructor has returned and the
  // caller could connect to it.
  if (grab_->State() == HotkeyGrab::kTaken) {
    const QString line =
        QStringLiteral("热键 %1 已被其他程序占用，只在本窗口内有效\r\n").arg(key_.toString());
    QTimer::singleShot(0, this, [this, line] { emit notice(line); });
  }
  // Any state but kHeld leaves no notifier, so the key works inside the window only.
  if (grab_->State() != HotkeyGrab::kHeld) return;
  // ReadPresses is connected only here, so it runs only while grab_ exists.
  notifier_ = std::make_unique<QSocketNotifier>(grab_->EventDescriptor(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SearchHotkey::ReadPresses);
}

void SearchHotkey::BindThroughPortal(const HotkeyChord& chord) {
  portalShortcut_ =
      std::make_unique<PortalShortcut>(QDBusConnection::sessionBus(), QStringLiteral("search"),
                                       QStringLiteral("quizassist：搜索当前题目"), chord);
  // Portal presses are forwarded signal to signal.
  connect(portalShortcut_.get(), &PortalShortcut::pressed, this, &SearchHotkey::pressed);
  connect(portalShortcut_.get(), &PortalShortcut::stateChanged, this,
          [this](PortalShortcut::State state) {
            // Only kUnavailable produces a notice; every other state passes silently.
            if (state != PortalShortcut::State::kUnavailable) return;
            emit notice(QStringLiteral("在此桌面上请到系统设置的键盘快捷键里把一个键绑定到命令 "
                                       "quizassist --search，按它即可在任何窗口搜索；%1 "
                                       "只在本窗口内有效\r\n")
                            .arg(key_.toString()));
          });
}

bool SearchHotkey::Held() const {
  // Once a portal shortcut exists, its state alone decides, whatever grab_ holds.
  if (portalShortcut_) return portalShortcut_->CurrentState() == PortalShortcut::State::kBound;
  return grab_ && grab_->State() == HotkeyGrab::kHeld;
}

void SearchHotkey::ReadPresses() {
  // Several presses read at once emit a single pressed.
  if (grab_->TakePresses() > 0) emit pressed();
}

}  // namespace qa
