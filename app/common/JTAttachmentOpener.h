// Where a stored file opens, for the mail viewer's attachment rows and the cloud disk's
// download screen alike: sound and video in the media player, a PDF in the PDF viewer, Office
// documents and archives in the desktop's application for their type, and (mail only) other
// files in the in-app page. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace attachmentopen {

inline constexpr const char* kCannotOpenText = "无法打开，暂不支持该文件。";

enum class Viewer {
    MediaPlayer,  // JTMediaPlayerVC, presented
    PdfViewer,  // JTPdfViewerVC, pushed
    Desktop,  // device::FileOpener
    WebPage,  // the caller's in-app page, pushed
};

// By the file-type code of NSUtil::getFileTypeWithFileName: 10 to 21 (mp3 and the video and
// sound types) play, 1 is a PDF, 3 to 7 (xls, ppt, doc and their x forms, zip, rar) go to the
// desktop, anything else to the page.
[[nodiscard]] Viewer viewerForFileType(std::uint32_t fileType);

// Makes the in-app page for a file that has no viewer of its own; may be empty (the file is not
// opened then).
using WebPageFactory = std::function<std::shared_ptr<ui::ViewController>()>;

// Opens the stored file `path`, known to the user as `fileName`, from `screen`. A file for the
// desktop must lie under `root` (the folder the app stored it in) and be, by its stored name
// and by its bytes, of the kind `fileName` chose (device::FileOpener); when the desktop
// refuses it, has no application for it, or there is no desktop, the toast kCannotOpenText
// shows over the screen's view. Returns the viewer chosen, and whether anything opened in `opened`.
Viewer openStoredFile(ui::ViewController& screen, const std::string& path,
    const std::string& fileName, const std::filesystem::path& root, const WebPageFactory& webPage,
    bool* opened = nullptr);

}  // namespace attachmentopen
