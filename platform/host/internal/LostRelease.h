// A release of the pointer's left button that the app never heard. SDL keeps its own record of
// held buttons from the events it read; when another program takes the pointer while the button
// is down (the desktop's unlock prompt, a compositor's dialog) the button comes up over that
// program's window, SDL's record stays "held", and SDL then drops the next press as no change.
// Main thread only (SDL's thread).
#pragma once

struct SDL_Window;

namespace host::internal {

// True when SDL holds the left button down while the display says it is up, after SDL has read
// what the display sent so far (a release still on its way is not a lost one). False where the
// video driver cannot tell the display's state from SDL's. A round trip to the display.
[[nodiscard]] bool leftReleaseWasLost();

// Hands SDL, through the display, the release it missed over `window`, so that its record
// agrees with the display again and the next press comes through; SDL reports it as an ordinary
// button-up event. False where the video driver offers no way (only X11 does).
bool sendLostLeftRelease(SDL_Window* window);

}  // namespace host::internal
