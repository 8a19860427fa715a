// The desktop's folders of a user (pictures), as the freedesktop user-dirs tools name them.
#pragma once

#include <filesystem>

namespace device::internal {

// The user's pictures folder: what `xdg-user-dir PICTURES` prints, else $HOME/Pictures. The
// tool answers the home folder itself when no pictures folder is configured, and the whole home
// is no photo library, so that answer also means $HOME/Pictures. Empty when neither the tool
// nor HOME gives a folder. Runs the tool directly (no shell) and waits for it.
[[nodiscard]] std::filesystem::path userPicturesFolder();

}  // namespace device::internal
