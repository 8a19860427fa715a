// The camera as the task screens use it: an alert when the device has none, access asked when
// not yet given, and the picture turned upright.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class Image;
}

namespace tasksui {

inline constexpr const char* kNoCameraText = "无法开启摄像头";

// Hands the upright picture to `use` on the main queue; nothing when there is none.
void takeUprightPhoto(std::function<void(const std::shared_ptr<ui::Image>&)> use);

}  // namespace tasksui
