/*
 * Keeps one JPEG per session in a cache folder chosen by the signed-in user, the corp and the
 * session. Saving and deleting both take the location from imagePath(), so they agree on it, and
 * both return false when it gives none.
 */
#include "app/common/JTSaveImage.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"

std::optional<std::string> JTSaveImage::imagePath(const std::string& sessionID)
{
    auto user = JTCurrentUserProvider::current();
    // The id becomes the file name, so it is checked before a path is built from it.
    if (!user || !NSUtil::isSafePathComponent(sessionID))
        return std::nullopt;
    auto dir = NSUtil::sessionCacheDir(user->userID(), user->corpID(), sessionID);
    if (!dir)
        return std::nullopt;
    return *dir + "/" + sessionID + ".jpg";
}

bool JTSaveImage::saveImage(const std::shared_ptr<ui::Image>& image, const std::string& sessionID)
{
    auto path = imagePath(sessionID);
    if (!path || !image)
        return false;
    auto& files = foundation::FileManager::defaultManager();
    std::filesystem::path file(*path);
    if (!files.createDirectory(file.parent_path()))
        return false;
    // Encoded before the write, so a failed encode leaves an earlier picture in place.
    auto jpeg = image->encodeJPEG(1.0);
    if (!jpeg)
        return false;
    return bool(files.writeAtomically(file, *jpeg));
}

bool JTSaveImage::deleteAvatarImageWithID(const std::string& sessionID)
{
    auto path = imagePath(sessionID);
    if (!path)
        return false;
    auto& files = foundation::FileManager::defaultManager();
    std::filesystem::path file(*path);
    // A file that does not load as an image is left where it is.
    if (!files.directoryExists(file.parent_path()) || !ui::Image::contentsOfFile(file))
        return false;
    return bool(files.removeItem(file));
}
