// The camera and the image picker's sources. This machine has no camera: "taking a picture"
// hands out the image files of a capture folder one after another, in name order, starting over
// after the last. Which sources exist and the camera permission are test switches.
// Thread-safe.
#pragma once

#include "platform/device/Authorization.h"
#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace ui {
class Image;
}  // namespace ui

namespace device {

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

class Camera {
public:
    [[nodiscard]] static std::shared_ptr<Camera> shared();
    static void resetShared();

    Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Sources ------------------------------------------------------------------------------
    // The photo library and the saved-photos album are there; the camera is not, until a test
    // or a capture folder switches it on.
    [[nodiscard]] bool isSourceTypeAvailable(ImagePickerSourceType type) const;
    void setSourceTypeAvailable(ImagePickerSourceType type, bool available);

    // Access -------------------------------------------------------------------------------
    [[nodiscard]] AuthorizationStatus authorizationStatus() const;
    // `completion` runs once on the camera's queue (not main, not the caller's thread).
    void requestAccess(std::function<void(bool granted)> completion);
    // Runs `use` now when access is granted already; else asks, and runs it on the main queue
    // once the user grants access (never when refused).
    void whenAuthorized(std::function<void()> use);
    void setAuthorizationStatus(AuthorizationStatus status);
    void setAccessAnswer(bool grant);

    // Capture ------------------------------------------------------------------------------
    // Where pictures come from; the first picture taken is the folder's first image file.
    void setCaptureFolder(std::filesystem::path folder);
    // The next picture. Unavailable when the camera is switched off or the folder holds no
    // readable picture; an access error without Authorized access.
    [[nodiscard]] foundation::Result<std::shared_ptr<ui::Image>> takePicture();

private:
    std::shared_ptr<foundation::DispatchQueue> queue_;
    AccessGate gate_;
    mutable std::mutex mutex_;
    bool library_ = true;
    bool savedAlbum_ = true;
    bool camera_ = false;
    std::filesystem::path folder_;
    std::size_t next_ = 0;
};

}  // namespace device
