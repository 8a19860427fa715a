/*
 * Checks for a camera, then leaves taking the picture, turning it upright and handing it over to a
 * closure given to whenAuthorized. Callers should rely on the callback, not on the function's
 * return, to know that a picture is there.
 */
#include "app/UI/tasks/internal/TaskCamera.h"

#include "app/Categories/ui/ImageEX.h"

#include "platform/device/Camera.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"

#include <string>
#include <utility>
#include <vector>

namespace tasksui {

void takeUprightPhoto(std::function<void(const std::shared_ptr<ui::Image>&)> use)
{
    auto camera = device::Camera::shared();
    if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        // The alert has no delegate because it only informs; `use` is never called on this path.
        auto alert = std::make_shared<ui::AlertView>("", kNoCameraText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    auto take = [use = std::move(use)] {
        auto picture = device::Camera::shared()->takePicture();
        if (!picture) {
            foundation::logWarning("tasks", "no picture from the camera");
            return;
        }
        auto upright = imageex::fixOrientation(picture.value());
        // An empty `use` or a null upright picture ends the work here without a message.
        if (upright && use)
            use(upright);
    };
    camera->whenAuthorized(std::move(take));
}

}  // namespace tasksui
