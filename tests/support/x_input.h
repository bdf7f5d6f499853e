// Clicks and keys sent through the X server (XTest) on the display named by
// DISPLAY, as a player makes them: they reach whichever client the server
// gives them to, pointer grabs included.
#pragma once

namespace qa::test {

// Moves the pointer to x, y of the screen and clicks `button` there. False
// without a display or without the XTest extension.
bool ClickOnScreen(int x, int y, unsigned button = 1);

// Presses and releases the key of the X keysym name (e.g. "Escape", "F9").
// Names joined by "+" ("Control_L+Alt_L+q") are pressed in turn and released
// the other way round.
bool PressKeyOnScreen(const char* keysymName);

// Presses (down) or releases the key of the X keysym name, alone.
bool SetKeyOnScreen(const char* keysymName, bool down);

// Moves the pointer to `fromX`, `fromY` of the screen, presses the left
// button, moves it in a few steps to `toX`, `toY` and lets go there.
bool DragOnScreen(int fromX, int fromY, int toX, int toY);

// Where the window stands on the screen, in the X server's pixels (the
// screen's device pixels): its position from the screen's top-left corner
// and its size, border excluded. False when it cannot be asked.
struct ScreenRectangle {
  int x = 0, y = 0, width = 0, height = 0;
};
bool WindowOnScreen(unsigned long window, ScreenRectangle& out);

// Gives the keyboard focus to the window; the window that has it (0: none,
// 1: the window under the pointer).
bool FocusWindowOnScreen(unsigned long window);
unsigned long FocusedWindowOnScreen();

}  // namespace qa::test
