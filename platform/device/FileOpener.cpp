// Checks before a stored file leaves the app. The file came from a mail or a shared folder, so
// its name, bytes and place are not trusted: the path is resolved (links followed) and must stay
// under the caller's root, and the file goes to the desktop only when GIO's guess from its
// name and its guess from its bytes are both types of the kind the caller's viewer was chosen
// for. A program named "zip" or "x.doc" thus never reaches the handler GIO would pick from its
// bytes, and the application started is always the one for an allowed type.
#include "platform/device/FileOpener.h"

#include "platform/device/internal/DesktopLauncher.h"
#include "platform/foundation/Log.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

namespace device {
namespace {

std::mutex fileOpenerMutex;
std::shared_ptr<FileOpener> sharedOpener;

// The types a kind's file may have: by its name (the application started is the one for it),
// and by its bytes (old Office files are OLE storage, new ones zip archives).
struct KindTypes {
    std::array<const char*, 2> byName;
    std::array<const char*, 4> byData;
};

constexpr const char* kOle = "application/x-ole-storage";
constexpr const char* kZip = "application/zip";
constexpr const char* kDocx
    = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr const char* kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr const char* kPptx
    = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
constexpr const char* kRar = "application/vnd.rar";

KindTypes typesOf(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::WordDocument:
        return { { "application/msword", kDocx }, { "application/msword", kOle, kZip, kDocx } };
    case DesktopKind::ExcelWorkbook:
        return { { "application/vnd.ms-excel", kXlsx },
            { "application/vnd.ms-excel", kOle, kZip, kXlsx } };
    case DesktopKind::PowerPointSlides:
        return { { "application/vnd.ms-powerpoint", kPptx },
            { "application/vnd.ms-powerpoint", kOle, kZip, kPptx } };
    case DesktopKind::ZipArchive:
        return { { kZip, nullptr }, { kZip, nullptr, nullptr, nullptr } };
    case DesktopKind::RarArchive:
        return { { kRar, nullptr }, { kRar, nullptr, nullptr, nullptr } };
    }
    return {};
}

template <std::size_t N>
bool isOneOf(const std::string& type, const std::array<const char*, N>& allowed)
{
    return std::any_of(allowed.begin(), allowed.end(),
        [&](const char* one) { return one && internal::isContentType(type, one); });
}

// The type the desktop opens `file` as, when its name and its bytes both say `kind`.
std::optional<std::string> desktopType(const std::filesystem::path& file, DesktopKind kind)
{
    const KindTypes allowed = typesOf(kind);
    const internal::ContentTypeGuess guess = internal::guessContentType(file);
    if (!isOneOf(guess.byName, allowed.byName) || !isOneOf(guess.byData, allowed.byData))
        return std::nullopt;
    return guess.byName;
}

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

bool FileOpener::openFile(
    const std::filesystem::path& path, const std::filesystem::path& root, DesktopKind kind)
{
    std::filesystem::path file;
    std::string error;
    std::optional<std::string> type;
    if (isOpenable(path, root, &file))
        type = desktopType(file, kind);
    if (!type) {
        std::lock_guard lock(mutex_);
        refused_.push_back(path.string());
        return false;
    }
    if (launch_ == FileLaunch::Unavailable)
        return false;
    if (launch_ == FileLaunch::Desktop
        && !internal::launchDefaultApplication(file, *type, &error)) {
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
