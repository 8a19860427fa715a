// Checks before a stored file leaves the app. The file came from a mail or a shared folder, so
// its name and place are not trusted: the path is resolved (links followed) and must stay under
// the caller's root, and a file that could run as a program is never handed to the desktop,
// which might run it.
#include "platform/device/FileOpener.h"

#include "platform/device/internal/DesktopLauncher.h"
#include "platform/foundation/Log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace device {
namespace {

std::mutex fileOpenerMutex;
std::shared_ptr<FileOpener> sharedOpener;

// `path` with links followed, when it is a regular file under `root` that nobody may execute.
bool isOpenable(const std::filesystem::path& path, const std::filesystem::path& root,
    std::filesystem::path* resolved)
{
    std::error_code error;
    if (path.empty() || root.empty())
        return false;
    const auto file = std::filesystem::canonical(path, error);
    if (error)
        return false;
    const auto base = std::filesystem::canonical(root, error);
    if (error)
        return false;
    auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (rootEnd != base.end() || fileAt == file.end())
        return false;
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return false;
    *resolved = file;
    return true;
}

}  // namespace

std::shared_ptr<FileOpener> FileOpener::shared()
{
    std::lock_guard lock(fileOpenerMutex);
    if (!sharedOpener)
        sharedOpener = std::make_shared<FileOpener>(launchFromSettings());
    return sharedOpener;
}

void FileOpener::setShared(std::shared_ptr<FileOpener> opener)
{
    std::lock_guard lock(fileOpenerMutex);
    sharedOpener = std::move(opener);
}

FileLaunch FileOpener::launchFromSettings()
{
    const char* setting = std::getenv("ORBALT_URL_OPENER");
    if (setting && std::string_view(setting) == "record")
        return FileLaunch::Record;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x && *x) || (wayland && *wayland);
    return display ? FileLaunch::Desktop : FileLaunch::Unavailable;
}

bool FileOpener::openFile(const std::filesystem::path& path, const std::filesystem::path& root)
{
    std::filesystem::path file;
    std::string error;
    if (!isOpenable(path, root, &file) || internal::mayRunAsProgram(file)) {
        std::lock_guard lock(mutex_);
        refused_.push_back(path.string());
        return false;
    }
    if (launch_ == FileLaunch::Unavailable)
        return false;
    if (launch_ == FileLaunch::Desktop && !internal::launchDefaultApplication(file, &error)) {
        // The extension only: a file name may carry a person's name.
        foundation::logInfo("device.file",
            "no desktop application opened a " + file.extension().string() + " file: " + error);
        return false;
    }
    std::lock_guard lock(mutex_);
    opened_.push_back(path.string());
    return true;
}

std::vector<std::string> FileOpener::openedFiles() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> FileOpener::refusedFiles() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

}  // namespace device
