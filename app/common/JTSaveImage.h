// The composite picture of a group conversation, kept as <session id>.jpg in the
// conversation's folder of the signed-in user's IM cache, where the conversation list finds it
// again. The session id must be one path component; anything else is refused.
#pragma once

#include "platform/ui/Image.h"

#include <memory>
#include <optional>
#include <string>

class JTSaveImage {
public:
    JTSaveImage() = delete;

    // Writes the picture (JPEG, full quality) atomically, creating the folder; false when
    // nobody is signed in, the id is not a plain component or the write failed.
    static bool saveImage(const std::shared_ptr<ui::Image>& image, const std::string& sessionID);
    // Removes the file when it exists and reads as a picture; false otherwise.
    static bool deleteAvatarImageWithID(const std::string& sessionID);
    // Where the picture of `sessionID` lies; nullopt when nobody is signed in or the id is bad.
    [[nodiscard]] static std::optional<std::string> imagePath(const std::string& sessionID);
};
