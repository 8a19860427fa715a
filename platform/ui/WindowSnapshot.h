// A picture of what a window shows: the tree drawn as the renderer draws it, with animate()
// changes at their end state and repeating animations at the clock's time, into a new bitmap.
// Main thread only, like the tree.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {

class Image;
class Window;

// The window's bounds drawn from the bitmap's top left into a bitmap of `size` points at
// `scale` pixels per point; parts of the bitmap the window does not cover stay transparent.
[[nodiscard]] std::shared_ptr<Image> snapshotWindow(Window& window, Size size, double scale = 1.0);

}  // namespace ui
