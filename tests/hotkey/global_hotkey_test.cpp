// The search key grabbed on an X server of the test's own: held while the
// object lives, refused when another client holds it, and its presses (from
// XTest, whichever window has the focus) read back once each.
#include "hotkey/global_hotkey.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "x_input.h"
#include "x_server_environment.h"

// After gtest: Xlib's macros (None, Bool...) would break its headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qa {
namespace {

const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

const HotkeyChord kF9{XK_F9, 0};

// The presses that arrive within `patience` (reading until none come for a
// while after the last).
int PressesWithin(GlobalHotkey& hotkey, std::chrono::milliseconds patience) {
  int presses = 0;
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    pollfd fd{hotkey.EventDescriptor(), POLLIN, 0};
    ::poll(&fd, 1, 20);
    presses += hotkey.TakePresses();
  }
  return presses;
}

constexpr std::chrono::milliseconds kSettle{300};

TEST(GlobalHotkey, HeldUntilDestroyedAndRefusedToASecondClient) {
  auto first = std::make_unique<GlobalHotkey>(kF9);
  ASSERT_EQ(first->State(), HotkeyGrab::kHeld);
  EXPECT_GE(first->EventDescriptor(), 0);

  GlobalHotkey second(kF9);
  EXPECT_EQ(second.State(), HotkeyGrab::kTaken);
  EXPECT_EQ(second.EventDescriptor(), -1);
  EXPECT_EQ(second.TakePresses(), 0);

  // Another combination of the same key is free.
  GlobalHotkey shifted({XK_F9, kHotkeyShift});
  EXPECT_EQ(shifted.State(), HotkeyGrab::kHeld);

  first.reset();  // lets go of every variant
  GlobalHotkey third(kF9);
  EXPECT_EQ(third.State(), HotkeyGrab::kHeld);
}

// Another program that holds only the Caps Lock variant would take every
// press made with Caps Lock on: the key counts as taken.
TEST(GlobalHotkey, ALockVariantHeldElsewhereCountsAsTaken) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_F9), LockMask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  {
    GlobalHotkey hotkey(kF9);
    EXPECT_EQ(hotkey.State(), HotkeyGrab::kTaken);
  }
  XCloseDisplay(other);
  // Nothing of the refused grab stayed behind.
  GlobalHotkey hotkey(kF9);
  EXPECT_EQ(hotkey.State(), HotkeyGrab::kHeld);
}

TEST(GlobalHotkey, UnavailableWithoutAKeyOrADisplay) {
  EXPECT_EQ(GlobalHotkey({0, 0}).State(), HotkeyGrab::kUnavailable);
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", ":4321", 1);  // nothing listens there
  EXPECT_EQ(GlobalHotkey(kF9).State(), HotkeyGrab::kUnavailable);
  ::setenv("DISPLAY", display.c_str(), 1);
}

TEST(GlobalHotkey, PressesArriveWhicheverWindowHasTheFocusAndWithTheLockKeys) {
  // A window of another client has the focus.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window editor = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 200, 100, 0, 0,
                                            WhitePixel(other, DefaultScreen(other)));
  XMapWindow(other, editor);
  XSync(other, False);
  ASSERT_TRUE(test::FocusWindowOnScreen(editor));
  EXPECT_EQ(test::FocusedWindowOnScreen(), editor);

  GlobalHotkey hotkey(kF9);
  ASSERT_EQ(hotkey.State(), HotkeyGrab::kHeld);
  struct Case {
    const char* name;
    const char* lock;  // toggled on before the press and off after it; nullptr: none
    const char* keys;
    int presses;
  };
  const Case cases[] = {
      {"plain", nullptr, "F9", 1},
      {"with Caps Lock on", "Caps_Lock", "F9", 1},
      {"with Num Lock on", "Num_Lock", "F9", 1},
      {"with Control: another combination", nullptr, "Control_L+F9", 0},
      {"another key", nullptr, "F8", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lock != nullptr) {
      ASSERT_TRUE(test::PressKeyOnScreen(c.lock));
    }
    ASSERT_TRUE(test::PressKeyOnScreen(c.keys));
    if (c.lock != nullptr) {
      ASSERT_TRUE(test::PressKeyOnScreen(c.lock));
    }
    EXPECT_EQ(PressesWithin(hotkey, kSettle), c.presses);
  }

  // A key held down repeats; it counts once until let go.
  ASSERT_TRUE(test::SetKeyOnScreen("F9", true));
  ASSERT_TRUE(test::SetKeyOnScreen("F9", true));
  ASSERT_TRUE(test::SetKeyOnScreen("F9", true));
  EXPECT_EQ(PressesWithin(hotkey, kSettle), 1);
  ASSERT_TRUE(test::SetKeyOnScreen("F9", false));
  ASSERT_TRUE(test::PressKeyOnScreen("F9"));
  EXPECT_EQ(PressesWithin(hotkey, kSettle), 1);
  XCloseDisplay(other);
}

TEST(GlobalHotkey, AChordWithModifiersTakesOnlyThatChord) {
  GlobalHotkey hotkey({XK_q, kHotkeyControl | kHotkeyAlt});
  ASSERT_EQ(hotkey.State(), HotkeyGrab::kHeld);
  ASSERT_TRUE(test::PressKeyOnScreen("q"));
  ASSERT_TRUE(test::PressKeyOnScreen("Control_L+q"));
  EXPECT_EQ(PressesWithin(hotkey, kSettle), 0);
  ASSERT_TRUE(test::PressKeyOnScreen("Control_L+Alt_L+q"));
  EXPECT_EQ(PressesWithin(hotkey, kSettle), 1);
}

}  // namespace
}  // namespace qa
