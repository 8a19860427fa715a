// Draws a view tree with cairo: background, clip, drawRect, subviews, border, each view under
// its presentation transform and alpha at clock time `now`. Lays the tree out first.
#pragma once

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <filesystem>
#include <memory>

namespace ui {

class Renderer {
public:
    // Draws `root` with its bounds at the context's origin.
    static void render(View& root, GraphicsContext& context);
    static void render(View& root, GraphicsContext& context, double now);
    // The view (its bounds) rendered at `scale` pixels per point, animate() changes drawn at
    // their end state: a picture of where the screen is going, not of a frame in between.
    [[nodiscard]] static std::shared_ptr<Image> renderImage(View& root, double scale = 2.0);
    // The same written as a quickly encoded PNG (a screenshot); false when the file cannot be
    // written.
    static bool renderPNG(View& root, const std::filesystem::path& path, double scale = 2.0);

    // Draws a rasterising view (already placed in `g`) from its kept picture, making it when
    // the window's content changed; false when it has to be drawn live (an animation inside,
    // subviews outside its bounds, no window).
    static bool drawRasterized(View& v, GraphicsContext& g, double now, double alpha);
    // Frees the kept picture of a view that is drawn live again.
    static void dropPicture(View& v);
};

}  // namespace ui
