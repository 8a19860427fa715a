/*
 * Draws a window's view tree once into a temporary bitmap context and returns the result as an
 * image.
 */
#include "platform/ui/WindowSnapshot.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

#include <cassert>

namespace ui {

std::shared_ptr<Image> snapshotWindow(Window& window, Size size, double scale)
{
    assert(scale > 0 && "a snapshot needs a positive scale");
    ImageContext bitmap(size, scale);
    // Has to be alive during render(), since animations are drawn at their end state only within
    // its scope.
    AnimationEndStateScope endStates;
    Renderer::render(window, bitmap.context());
    return bitmap.makeImage();
}

}  // namespace ui
