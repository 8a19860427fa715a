// Camera stand-in: a capture folder played back in name order.
#include "platform/device/Camera.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace device {
namespace {

// Guards only the sharedCamera pointer; a camera's own fields have a lock of their own.
std::mutex cameraMutex;
std::shared_ptr<Camera> sharedCamera;

// Judges by the name alone, so a file that passes may still fail to decode; takePicture copes with
// that.
bool isPictureName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    std::string ext = std::filesystem::path(name).extension().string();
    // Folds ASCII letters only, so the result does not depend on the locale: "A.JPG" gives ".jpg"
    // and passes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

}  // namespace

std::shared_ptr<Camera> Camera::shared()
{
    std::lock_guard lock(cameraMutex);
    if (!sharedCamera)
        sharedCamera = std::make_shared<Camera>();
    return sharedCamera;
}

// Callers that still hold the old camera keep it, with its switches and folder; the next shared()
// builds a fresh one.
void Camera::resetShared()
{
    std::lock_guard lock(cameraMutex);
    sharedCamera.reset();
}

// The gate is built from queue_, and members are initialised in declaration order, so the header
// must keep queue_ ahead of gate_.
Camera::Camera()
    : queue_(foundation::DispatchQueue::createSerial("device.camera"))
    , gate_(queue_)
{
}

bool Camera::isSourceTypeAvailable(ImagePickerSourceType type) const
{
    std::lock_guard lock(mutex_);
    switch (type) {
    case ImagePickerSourceType::PhotoLibrary:
        return library_;
    case ImagePickerSourceType::Camera:
        return camera_;
    case ImagePickerSourceType::SavedPhotosAlbum:
        return savedAlbum_;
    }
    return false;
}

void Camera::setSourceTypeAvailable(ImagePickerSourceType type, bool available)
{
    std::lock_guard lock(mutex_);
    switch (type) {
    case ImagePickerSourceType::PhotoLibrary:
        library_ = available;
        break;
    case ImagePickerSourceType::Camera:
        camera_ = available;
        break;
    case ImagePickerSourceType::SavedPhotosAlbum:
        savedAlbum_ = available;
        break;
    }
}

AuthorizationStatus Camera::authorizationStatus() const
{
    return gate_.status();
}

void Camera::requestAccess(std::function<void(bool granted)> completion)
{
    assert(completion && "requestAccess needs a completion");
    gate_.request([completion = std::move(completion)](AuthorizationStatus status) {
        completion(status == AuthorizationStatus::Authorized);
    });
}

// With access granted, `use` runs on the caller's thread before this returns; otherwise it can
// only run later, on main. Callers must be ready for both. A refusal drops `use` without telling
// the caller.
void Camera::whenAuthorized(std::function<void()> use)
{
    assert(use && "whenAuthorized needs something to run");
    if (authorizationStatus() == AuthorizationStatus::Authorized) {
        use();
        return;
    }
    // The first use asks the user; the answer arrives on the camera's queue.
    requestAccess([use = std::move(use)](bool granted) {
        if (granted)
            foundation::DispatchQueue::main()->async(use);
    });
}

void Camera::setAuthorizationStatus(AuthorizationStatus status)
{
    gate_.setStatus(status);
}

void Camera::setAccessAnswer(bool grant)
{
    gate_.setAnswerWhenAsked(grant);
}

void Camera::setCaptureFolder(std::filesystem::path folder)
{
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    next_ = 0;
}

foundation::Result<std::shared_ptr<ui::Image>> Camera::takePicture()
{
    // Access is judged first, so a caller without it gets the access error even when the camera is
    // switched off.
    if (AuthorizationStatus status = gate_.status(); status != AuthorizationStatus::Authorized)
        return accessError(status, "camera");
    // Held while files are listed and decoded, so two callers cannot take the same turn of next_.
    std::lock_guard lock(mutex_);
    if (!camera_)
        return deviceError(DeviceError::Unavailable, "no camera on this device");
    std::vector<std::string> pictures;
    // The folder is listed anew for each picture. An unset folder, or one that cannot be listed,
    // leaves no candidates and ends in Unavailable.
    if (!folder_.empty()) {
        auto names = foundation::FileManager::defaultManager().contentsOfDirectory(folder_);
        for (const std::string& name : names ? *names : std::vector<std::string>())
            if (isPictureName(name))
                pictures.push_back(name);
    }
    // Unreadable files are passed over, so one bad file does not stop the camera.
    for (std::size_t tried = 0; tried < pictures.size(); ++tried) {
        const std::string& name = pictures[next_ % pictures.size()];
        // Moves on before decoding, so a bad file is not retried first next time. With three
        // files, the second unreadable: call one returns index 0 (next_ 1), call two skips 1 and
        // returns 2 (next_ 3), call three starts over, as 3 % 3 is 0. The modulo also keeps the
        // index in range when the folder has shrunk.
        next_ = next_ % pictures.size() + 1;
        if (auto image = ui::Image::contentsOfFile(folder_ / name))
            return image;
    }
    return deviceError(DeviceError::Unavailable, "the camera has no picture to take");
}

}  // namespace device
