// The [Hotkey] key text read as Qt reads key sequences, and the combination
// grabbed for it on the X server.
#include "app/search_hotkey.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros would break its headers.
#include <X11/keysym.h>

namespace qa {

void PrintTo(const HotkeyChord& chord, std::ostream* os) {
  *os << "{keysym 0x" << std::hex << chord.keysym << ", modifiers " << std::dec << chord.modifiers
      << "}";
}

namespace {

TEST(SearchKey, TextsAndTheCombinationsGrabbedForThem) {
  struct Case {
    const char* text;
    const char* key;  // as Qt writes it back
    HotkeyChord chord;
  };
  const Case cases[] = {
      {"F9", "F9", {XK_F9, 0}},
      {"Ctrl+Alt+Q", "Ctrl+Alt+Q", {XK_q, kHotkeyControl | kHotkeyAlt}},
      {"shift+f12", "Shift+F12", {XK_F12, kHotkeyShift}},
      {"Meta+A", "Meta+A", {XK_a, kHotkeySuper}},
      {"Ctrl+5", "Ctrl+5", {XK_5, kHotkeyControl}},
      {"Ctrl+,", "Ctrl+,", {XK_comma, kHotkeyControl}},
      {"Space", "Space", {XK_space, 0}},
      {"PgDown", "PgDown", {XK_Next, 0}},
      {"Esc", "Esc", {XK_Escape, 0}},
      {"F35", "F35", {XK_F35, 0}},
      // What cannot be grabbed gives F9.
      {"", "F9", {XK_F9, 0}},
      {"NotAKey", "F9", {XK_F9, 0}},
      {"Ctrl+K, Ctrl+C", "F9", {XK_F9, 0}},
      {"CapsLock", "F9", {XK_F9, 0}},
      {"Ctrl", "F9", {XK_F9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QKeySequence key = SearchKeyOf(c.text);
    EXPECT_EQ(key.toString(QKeySequence::PortableText).toStdString(), c.key);
    const std::optional<HotkeyChord> chord = ChordOf(key);
    ASSERT_TRUE(chord.has_value());
    EXPECT_EQ(*chord, c.chord);
  }
}

}  // namespace
}  // namespace qa
