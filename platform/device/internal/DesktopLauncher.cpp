#include "platform/device/internal/DesktopLauncher.h"

#include <gio/gio.h>

namespace device::internal {

bool launchDesktopHandler(const std::string& url, std::string* error)
{
    GError* failure = nullptr;
    // No launch context: nothing in this process runs a GLib main loop to follow startup.
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure))
        return true;
    if (error)
        *error = failure && failure->message ? failure->message : "no handler";
    g_clear_error(&failure);
    return false;
}

}  // namespace device::internal
