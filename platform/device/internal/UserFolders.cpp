/*
 * Finds the pictures folder by asking a command-line tool and checking its answer against the home
 * folder. Both paths go through the same clean-up before they are compared. Nothing is cached, so
 * each call starts the tool again and blocks until it exits, and the result is not checked for
 * existence.
 */
#include "platform/device/internal/UserFolders.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace device::internal {
namespace {

// `path` without "." and ".." steps or a trailing slash, so two spellings compare equal.
std::filesystem::path normal(const std::filesystem::path& path)
{
    // The clean-up is on the text alone, so symbolic links are not followed. "/home/u/" becomes
    // "/home/u", while "/" stays as it is, being its own parent.
    std::filesystem::path clean = path.lexically_normal();
    if (clean.has_parent_path() && clean.filename().empty())
        clean = clean.parent_path();
    return clean;
}

std::filesystem::path homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? normal(home) : std::filesystem::path();
}

// The tool's one line of output; empty when it is missing, fails or prints nothing.
std::string runUserDirTool()
{
    gchar* argv[] = { const_cast<gchar*>("xdg-user-dir"), const_cast<gchar*>("PICTURES"), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    gboolean ran = g_spawn_sync(nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, &out, nullptr, &status, &error);
    std::unique_ptr<gchar, decltype(&g_free)> output(out, &g_free);
    if (error)
        g_error_free(error);
    // `ran` only says the tool was started; its exit status is judged separately.
    if (!ran || !g_spawn_check_wait_status(status, nullptr) || !output)
        return {};
    std::string line(output.get());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

}  // namespace

std::filesystem::path userPicturesFolder()
{
    std::filesystem::path home = homeFolder();
    std::filesystem::path fallback = home.empty() ? home : home / "Pictures";
    std::string answer = runUserDirTool();
    // A relative answer would depend on the working directory, so it counts as none.
    if (answer.empty() || answer[0] != '/')
        return fallback;
    std::filesystem::path folder = normal(answer);
    if (!home.empty() && folder == home)
        return fallback;
    return folder;
}

}  // namespace device::internal
