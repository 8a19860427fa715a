// Opening a stored file in the desktop's default application for its type (an office suite, an
// archive manager), for files the app cannot show itself. A file comes from a sender, so its
// name is not trusted: only a regular file that lies under the root the caller names (after
// links are followed), that nobody may execute, and that is of one of the few kinds the app
// sends to the desktop (DesktopKind), judged both by its name and by its bytes, each agreeing
// with the kind the caller chose its viewer for, is handed on, to the application for the
// type its name says; the application gets the file as one argument, never through a shell.
// Opened and refused files are recorded. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

// The kinds of file the app hands to the desktop; no other file ever reaches it.
enum class DesktopKind {
    WordDocument,  // doc, docx
    ExcelWorkbook,  // xls, xlsx
    PowerPointSlides,  // ppt, pptx
    ZipArchive,
    RarArchive,
};

// Where an allowed file goes.
enum class FileLaunch {
    Desktop,  // the desktop's default application for its type
    Record,  // nowhere: it is only recorded (tests, scripted runs)
    Unavailable,  // nowhere, and openFile says no: there is no desktop to show it
};

class FileOpener {
public:
    // The app-wide opener: Record when ORBALT_URL_OPENER (environment) is "record", else Desktop
    // when a display is there, else Unavailable.
    [[nodiscard]] static std::shared_ptr<FileOpener> shared();
    // Installs `opener` as the shared one (null: made again from the settings on next use).
    static void setShared(std::shared_ptr<FileOpener> opener);
    [[nodiscard]] static FileLaunch launchFromSettings();

    explicit FileOpener(FileLaunch launch = FileLaunch::Record)
        : launch_(launch)
    {
    }
    FileOpener(const FileOpener&) = delete;
    FileOpener& operator=(const FileOpener&) = delete;

    // True when the application was started (or, recording, the file was recorded). False when
    // the checks above refuse the file for `kind` (recorded as refused), when there is no
    // desktop, or when the desktop has no application for the type (logged).
    bool openFile(
        const std::filesystem::path& path, const std::filesystem::path& root, DesktopKind kind);
    [[nodiscard]] FileLaunch launch() const { return launch_; }

    [[nodiscard]] std::vector<std::string> openedFiles() const;
    [[nodiscard]] std::vector<std::string> refusedFiles() const;

private:
    const FileLaunch launch_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
};

}  // namespace device
