#include "app/common/JTAttachmentOpener.h"

#include "app/common/Alert.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/storage/DataHelpers.h"
#include "platform/device/FileOpener.h"
#include "platform/ui/NavigationController.h"

namespace attachmentopen {

Viewer viewerForFileType(std::uint32_t fileType)
{
    if (fileType >= 10 && fileType <= 21)
        return Viewer::MediaPlayer;
    if (fileType == 1)
        return Viewer::PdfViewer;
    if (fileType >= 3 && fileType <= 7)
        return Viewer::Desktop;
    return Viewer::WebPage;
}

Viewer openStoredFile(ui::ViewController& screen, const std::string& path,
    const std::string& fileName, const std::filesystem::path& root, const WebPageFactory& webPage,
    bool* opened)
{
    const Viewer viewer = viewerForFileType(NSUtil::getFileTypeWithFileName(fileName));
    bool done = false;
    switch (viewer) {
    case Viewer::MediaPlayer:
        screen.presentViewController(std::make_shared<JTMediaPlayerVC>(path, fileName), true);
        done = true;
        break;
    case Viewer::PdfViewer:
        if (auto navigation = screen.navigationController()) {
            navigation->pushViewController(std::make_shared<JTPdfViewerVC>(path, fileName), true);
            done = true;
        }
        break;
    case Viewer::Desktop:
        done = device::FileOpener::shared()->openFile(path, root);
        if (!done)
            Alert::showPopInfoWithTimeout(screen.view(), kCannotOpenText);
        break;
    case Viewer::WebPage:
        if (auto page = webPage ? webPage() : nullptr) {
            if (auto navigation = screen.navigationController()) {
                navigation->pushViewController(page, true);
                done = true;
            }
        }
        break;
    }
    if (opened)
        *opened = done;
    return viewer;
}

}  // namespace attachmentopen
