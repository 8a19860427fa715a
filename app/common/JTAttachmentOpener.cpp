/*
 * Chooses a viewer from the type code of the file's name, then shows the stored file in it. Media
 * is presented over the screen, PDF and web pages are pushed on its navigation controller, and
 * Office files and archives go to the desktop.
 */
#include "app/common/JTAttachmentOpener.h"

#include "app/common/Alert.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/storage/DataHelpers.h"
#include "platform/device/FileOpener.h"
#include "platform/ui/NavigationController.h"

#include <cassert>

namespace attachmentopen {
namespace {

// The kind the desktop must find the file to be, by the code its viewer was chosen by.
device::DesktopKind desktopKindForFileType(std::uint32_t fileType)
{
    switch (fileType) {
    case 3:
        return device::DesktopKind::ExcelWorkbook;
    case 4:
        return device::DesktopKind::PowerPointSlides;
    case 5:
        return device::DesktopKind::WordDocument;
    case 6:
        return device::DesktopKind::ZipArchive;
    default:
        // Codes 3 to 7 are the ones viewerForFileType sends to the desktop, so 7 is the one left
        // here; the two ranges must change together.
        assert(fileType == 7 && "only Office documents and archives go to the desktop");
        return device::DesktopKind::RarArchive;
    }
}

}  // namespace

Viewer viewerForFileType(std::uint32_t fileType)
{
    if (fileType >= 10 && fileType <= 21)
        return Viewer::MediaPlayer;
    if (fileType == 1)
        return Viewer::PdfViewer;
    if (fileType >= 3 && fileType <= 7)
        return Viewer::Desktop;
    // Whatever the ranges above leave out, such as 0, 2, 8, 9 or 22.
    return Viewer::WebPage;
}

Viewer openStoredFile(ui::ViewController& screen, const std::string& path,
    const std::string& fileName, const std::filesystem::path& root, const WebPageFactory& webPage,
    bool* opened)
{
    const std::uint32_t fileType = NSUtil::getFileTypeWithFileName(fileName);
    const Viewer viewer = viewerForFileType(fileType);
    bool done = false;
    switch (viewer) {
    case Viewer::MediaPlayer:
        screen.presentViewController(std::make_shared<JTMediaPlayerVC>(path, fileName), true);
        done = true;
        break;
    case Viewer::PdfViewer:
        // Without a navigation controller nothing is pushed and done stays false.
        if (auto navigation = screen.navigationController()) {
            navigation->pushViewController(std::make_shared<JTPdfViewerVC>(path, fileName), true);
            done = true;
        }
        break;
    case Viewer::Desktop:
        done = device::FileOpener::shared()->openFile(path, root, desktopKindForFileType(fileType));
        // Of the failures, only this one shows the user a message.
        if (!done)
            Alert::showPopInfoWithTimeout(screen.view(), kCannotOpenText);
        break;
    case Viewer::WebPage:
        // Both an empty factory and one that returns null count as not opened.
        if (auto page = webPage ? webPage() : nullptr) {
            if (auto navigation = screen.navigationController()) {
                navigation->pushViewController(page, true);
                done = true;
            }
        }
        break;
    }
    // The return value names the chosen viewer even when opening failed; only this flag tells the
    // two apart.
    if (opened)
        *opened = done;
    return viewer;
}

}  // namespace attachmentopen
