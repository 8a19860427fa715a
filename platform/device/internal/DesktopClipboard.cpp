#include "platform/device/internal/DesktopClipboard.h"

#include "platform/foundation/RunLoop.h"

#include <SDL.h>

#include <string_view>

namespace device::internal {

bool desktopClipboardAvailable()
{
    if (!foundation::RunLoop::isMainThread() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    // The dummy and off-screen drivers keep a clipboard no other program sees.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    std::string_view name(driver);
    return name != "dummy" && name != "offscreen";
}

namespace {

// SDL's clipboard and primary selection are read alike; empty text counts as none.
std::optional<std::string> readSdlText(SDL_bool (*has)(), char* (*get)())
{
    if (!has())
        return std::nullopt;
    char* text = get();
    if (!text)
        return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty())
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> readDesktopText()
{
    return readSdlText(&SDL_HasClipboardText, &SDL_GetClipboardText);
}

void writeDesktopText(const std::string& text)
{
    (void)SDL_SetClipboardText(text.c_str());
}

std::optional<std::string> readDesktopPrimary()
{
    return readSdlText(&SDL_HasPrimarySelectionText, &SDL_GetPrimarySelectionText);
}

void writeDesktopPrimary(const std::string& text)
{
    (void)SDL_SetPrimarySelectionText(text.c_str());
}

}  // namespace device::internal
