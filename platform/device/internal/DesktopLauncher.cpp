/*
 * Starts desktop programs for URLs and files through GIO, and guesses the content type by which a
 * file's program is looked up. The guessing and the launching are separate steps: the caller
 * chooses which type to pass on. Both launch functions return a bool and copy GIO's message out
 * before freeing the GError, and a caller that wants no message may pass a null `error`. No state
 * is kept between calls.
 */
#include "platform/device/internal/DesktopLauncher.h"

#include <gio/gio.h>

#include <fstream>
#include <memory>
#include <vector>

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

// A guess, or empty when GIO only fell back to a default.
std::string sureGuess(const char* name, const guchar* data, gsize size)
{
    gboolean uncertain = FALSE;
    // GIO returns a newly allocated string, freed here on each path, including when the guess is
    // uncertain.
    std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(name, data, size, &uncertain), g_free);
    if (!type || uncertain)
        return {};
    return type.get();
}

}  // namespace

ContentTypeGuess guessContentType(const std::filesystem::path& file)
{
    ContentTypeGuess guess;
    // Name and data go in separately, so neither guess can sway the other. If reading fails, the
    // guess by name still stands.
    guess.byName = sureGuess(file.filename().c_str(), nullptr, 0);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return guess;
    std::vector<char> head(kSniffBytes);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read with eof and fail set, which is no error here;
    // only `bad` discards the bytes, and the count says how many are real.
    const auto got = static_cast<gsize>(in.gcount());
    if (in.bad())
        return guess;
    guess.byData = sureGuess(nullptr, reinterpret_cast<const guchar*>(head.data()), got);
    return guess;
}

bool isContentType(const std::string& type, const char* expected)
{
    return !type.empty() && g_content_type_equals(type.c_str(), expected);
}

bool launchDefaultApplication(
    const std::filesystem::path& file, const std::string& type, std::string* error)
{
    // An empty type skips the lookup and fails the same way as a type with no application. FALSE
    // also admits applications that take only local paths, not URIs.
    std::unique_ptr<GAppInfo, GUnref<GAppInfo>> app(
        type.empty() ? nullptr : g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!app) {
        if (error)
            *error = "no application for " + (type.empty() ? std::string("its type") : type);
        return false;
    }
    std::unique_ptr<GFile, GUnref<GFile>> handle(g_file_new_for_path(file.c_str()));
    // A one-item list on the stack, its links zeroed. It only borrows the file, which `handle`
    // releases, so it must not be freed as a GLib list.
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
