#include "app/UI/chat/JTCloudFileOpening.h"

#include "app/api/models/JTWorkRecords.h"
#include "app/storage/JTCloudFileCache.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 4> kPictureExtensions { "jpg", "png", "gif", "jpeg" };
constexpr std::array<const char*, 10> kViewableExtensions { "pdf", "doc", "ppt", "xls", "docx",
    "xlsx", "pptx", "mp3", "mp4", "avi" };

template <std::size_t N> bool contains(const std::array<const char*, N>& list, const std::string& s)
{
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return s == e; });
}

std::shared_ptr<JTCloudFileScreens>& screensSlot()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* screens = new std::shared_ptr<JTCloudFileScreens>();
    return *screens;
}

}  // namespace

std::string cloudFileExtension(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::string ext = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext;
}

JTCloudFileDecision decideCloudFileOpening(
    const JTCloudFileModel* model, const std::optional<std::string>& cacheFolder)
{
    JTCloudFileDecision d;
    if (!model || model->fileBytes <= 0)
        return d;
    if (model->is_Dir) {
        d.opening = JTCloudFileOpening::Ignore;
        return d;
    }
    std::string ext = cloudFileExtension(model->fileName);
    // The copy the download screen or the picture viewer stored for this id and version; ids
    // that cannot name a folder give none.
    if (cacheFolder) {
        JTCloudFileCache cache(*cacheFolder);
        if (auto copy = cache.existingCopy(model->fileID, model->version, model->fileName)) {
            d.localPath = *copy;
            d.localExists = true;
        } else if (auto path = cache.pathFor(model->fileID, model->version, model->fileName)) {
            d.localPath = *path;
        }
    }
    if (contains(kPictureExtensions, ext))
        d.opening = JTCloudFileOpening::PictureViewer;
    else if (d.localExists && (model->thumb_Exist || contains(kViewableExtensions, ext)))
        d.opening = JTCloudFileOpening::LocalPreview;
    else if (!d.localExists && model->thumb_Exist)
        d.opening = JTCloudFileOpening::OnlinePreview;
    else if (d.localExists)
        d.opening = JTCloudFileOpening::Unsupported;
    else
        d.opening = JTCloudFileOpening::Download;
    return d;
}

std::shared_ptr<JTCloudFileScreens> cloudFileScreens()
{
    return screensSlot();
}

void setCloudFileScreens(std::shared_ptr<JTCloudFileScreens> screens)
{
    screensSlot() = std::move(screens);
}
