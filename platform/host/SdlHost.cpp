// The SDL2 event loop: events become touches and keys, the main run loop's tasks run between
// frames, and the tree is redrawn through cairo into a streaming texture about 60 times a
// second. The window is drawn at scale 2 and shown at the screen's point size times the
// display's own pixel density.
#include "platform/host/SdlHost.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"

#include <SDL.h>

#include <cstdlib>

namespace host {

bool SdlHost::displayAvailable()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w))
        return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

SdlHost::SdlHost(std::shared_ptr<ui::Window> window, std::string title)
    : window_(std::move(window))
    , title_(std::move(title))
{
}

SdlHost::~SdlHost() = default;

ui::Point SdlHost::pointForWindowPosition(int x, int y, ui::Size windowSize, ui::Size screen)
{
    if (windowSize.width <= 0 || windowSize.height <= 0)
        return { double(x), double(y) };
    return { x * screen.width / windowSize.width, y * screen.height / windowSize.height };
}

bool SdlHost::run()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        foundation::logError("host.SDL", std::string("SDL_Init failed: ") + SDL_GetError());
        return false;
    }
    const double scale = 2.0;
    ui::Size size = window_->bounds().size;
    int pw = static_cast<int>(size.width * scale), ph = static_cast<int>(size.height * scale);
    SDL_Window* win = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED,
        SDL_WINDOWPOS_CENTERED, static_cast<int>(size.width), static_cast<int>(size.height),
        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!win) {
        foundation::logError("host.SDL", std::string("no window: ") + SDL_GetError());
        SDL_Quit();
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(win, -1, 0);
    SDL_Texture* texture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph)
        : nullptr;
    if (!texture) {
        foundation::logError("host.SDL", std::string("no renderer: ") + SDL_GetError());
        if (renderer)
            SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(win);
        SDL_Quit();
        return false;
    }
    SDL_RenderSetLogicalSize(renderer, pw, ph);
    SDL_StartTextInput();

    ui::ImageContext frame(size, scale);
    auto toPoints = [&](int x, int y) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(win, &ww, &wh);
        return pointForWindowPosition(x, y, { double(ww), double(wh) }, size);
    };
    int frameNumber = 0;
    bool running = true, mouseDown = false;
    while (running) {
        SDL_Event e;
        while (SDL_WaitEventTimeout(&e, 16)) {
            switch (e.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown = true;
                    window_->touchDown(0, toPoints(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown)
                    window_->touchMove(0, toPoints(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    window_->touchUp(0, toPoints(e.button.x, e.button.y));
                }
                break;
            case SDL_TEXTINPUT:
                window_->typeText(e.text.text);
                break;
            case SDL_WINDOWEVENT:
                // The window's focus and visibility stand for the phone app's state.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    ui::Application::shared().setState(ui::ApplicationState::Inactive);
                else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED
                    || e.window.event == SDL_WINDOWEVENT_HIDDEN)
                    ui::Application::shared().setState(ui::ApplicationState::Background);
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED
                    || e.window.event == SDL_WINDOWEVENT_RESTORED)
                    ui::Application::shared().setState(ui::ApplicationState::Active);
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_BACKSPACE)
                    window_->pressBackspace();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                    window_->pressReturnKey();
                break;
            default:
                break;
            }
            if (!SDL_PollEvent(nullptr))
                break;
        }
        foundation::RunLoop::main().drain();
        frame.context().clear();
        ui::Renderer::render(*window_, frame.context());
        auto image = frame.makeImage();
        SDL_UpdateTexture(texture, nullptr, image->pixels(), image->stride());
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        lastFrame_ = image;
        if (frameHook_ && !frameHook_(++frameNumber))
            running = false;
    }
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return true;
}

}  // namespace host
