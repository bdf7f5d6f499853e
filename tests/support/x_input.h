// Clicks and keys sent through the X server (XTest) on the display named by
// DISPLAY, as a player makes them: they reach whichever client the server
// gives them to, pointer grabs included.
#pragma once

namespace qa::test {

// Moves the pointer to x, y of the screen and clicks `button` there. False
// without a display or without the XTest extension.
bool ClickOnScreen(int x, int y, unsigned button = 1);

// Presses and releases the key of the X keysym name (e.g. "Escape", "F9").
bool PressKeyOnScreen(const char* keysymName);

}  // namespace qa::test
