// The display's view of the left button against SDL's record of it. On X11, SDL's global mouse
// state asks the server, while its mouse state is the record it keeps from events; other
// drivers answer both from the record, so they never disagree there. The missed release goes
// back to SDL as an X event sent to its own window, which SDL reads like any other.
#include "platform/host/internal/LostRelease.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace host::internal {
namespace {

bool sdlHoldsLeft()
{
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
}

}  // namespace

bool leftReleaseWasLost()
{
    SDL_PumpEvents();
    if (!sdlHoldsLeft())
        return false;
    if ((SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0)
        return false;
    // The server answers after the events it sent before: a release that crossed the question
    // is read now and clears SDL's record.
    SDL_PumpEvents();
    return sdlHoldsLeft();
}

bool sendLostLeftRelease(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11
        || !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    XEvent release {};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = info.info.x11.window;
    release.xbutton.root = DefaultRootWindow(display);
    release.xbutton.subwindow = None;
    release.xbutton.time = CurrentTime;
    release.xbutton.x = x;
    release.xbutton.y = y;
    release.xbutton.state = Button1Mask;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    if (XSendEvent(display, info.info.x11.window, False, ButtonReleaseMask, &release) == 0)
        return false;
    XFlush(display);
    return true;
#else
    (void)window;
    return false;
#endif
}

}  // namespace host::internal
