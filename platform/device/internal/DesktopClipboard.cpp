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

std::optional<std::string> readDesktopText()
{
    if (!SDL_HasClipboardText())
        return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty())
        return std::nullopt;
    return out;
}

void writeDesktopText(const std::string& text)
{
    (void)SDL_SetClipboardText(text.c_str());
}

std::optional<std::string> readDesktopPrimary()
{
    if (!SDL_HasPrimarySelectionText())
        return std::nullopt;
    char* text = SDL_GetPrimarySelectionText();
    if (!text)
        return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty())
        return std::nullopt;
    return out;
}

void writeDesktopPrimary(const std::string& text)
{
    (void)SDL_SetPrimarySelectionText(text.c_str());
}

}  // namespace device::internal
