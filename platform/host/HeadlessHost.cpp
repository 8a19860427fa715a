/*
 * Sizes the screen before building the window from its bounds, then runs queued main-loop work and
 * renders the window to PNG on request.
 */
#include "platform/host/HeadlessHost.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"

namespace host {

HeadlessHost::HeadlessHost(ui::Size screen)
{
    ui::Screen::setSize(screen);
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->makeKeyAndVisible();
}

void HeadlessHost::drain()
{
    foundation::RunLoop::main().drain();
}

bool HeadlessHost::screenshot(const std::filesystem::path& path, double scale)
{
    // Keeps directory creation from throwing; the result comes from renderPNG() alone.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    return ui::Renderer::renderPNG(*window_, path, scale);
}

}  // namespace host
