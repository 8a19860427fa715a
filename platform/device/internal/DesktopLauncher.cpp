#include "platform/device/internal/DesktopLauncher.h"

#include <gio/gio.h>

#include <memory>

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

namespace {

template <class T> struct GUnref {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// The content type of `file`, from its name and its first bytes; empty when it cannot be read.
std::string contentTypeOf(const std::filesystem::path& file)
{
    std::unique_ptr<GFile, GUnref<GFile>> handle(g_file_new_for_path(file.c_str()));
    std::unique_ptr<GFileInfo, GUnref<GFileInfo>> info(g_file_query_info(handle.get(),
        G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type ? type : "";
}

}  // namespace

bool mayRunAsProgram(const std::filesystem::path& file)
{
    const std::string type = contentTypeOf(file);
    // A type that cannot be told counts as one that might run.
    return type.empty() || g_content_type_can_be_executable(type.c_str());
}

bool launchDefaultApplication(const std::filesystem::path& file, std::string* error)
{
    const std::string type = contentTypeOf(file);
    std::unique_ptr<GAppInfo, GUnref<GAppInfo>> app(
        type.empty() ? nullptr : g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!app) {
        if (error)
            *error = "no application for " + (type.empty() ? std::string("its type") : type);
        return false;
    }
    std::unique_ptr<GFile, GUnref<GFile>> handle(g_file_new_for_path(file.c_str()));
    GList files {};
    files.data = handle.get();
    GError* failure = nullptr;
    // No launch context: nothing in this process runs a GLib main loop to follow startup.
    if (g_app_info_launch(app.get(), &files, nullptr, &failure))
        return true;
    if (error)
        *error = failure && failure->message ? failure->message : "failed to start";
    g_clear_error(&failure);
    return false;
}

}  // namespace device::internal
