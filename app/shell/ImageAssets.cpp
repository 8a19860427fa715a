// Draws the app's own image assets with cairo through the view toolkit: the 50 frames of the
// loading spinner (public_loading_00000@2x.png … public_loading_00049@2x.png, 72 × 72 points).
// Usage: orbalt_make_images [OUTPUT_DIR]   (default: the repository's resources/images)
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

void drawSpinnerFrame(ui::GraphicsContext& g, int frame, int frames)
{
    const double side = 72, cx = side / 2, cy = side / 2;
    const int dots = 12;
    double turn = 2 * M_PI * frame / frames;
    for (int i = 0; i < dots; ++i) {
        double a = turn + 2 * M_PI * i / dots;
        // The head of the comet is the brightest and largest dot.
        double t = static_cast<double>(i) / (dots - 1);
        double r = 2.0 + 2.6 * t;
        double x = cx + std::cos(a) * 22, y = cy + std::sin(a) * 22;
        g.fillEllipse({ x - r, y - r, 2 * r, 2 * r }, ui::Color::white(1, 0.25 + 0.75 * t));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path dir = argc > 1
        ? std::filesystem::path(argv[1])
        : std::filesystem::path(ORBALT_SOURCE_DIR) / "resources" / "images";
    std::filesystem::create_directories(dir);
    const int frames = 50;
    for (int i = 0; i < frames; ++i) {
        ui::ImageContext ctx({ 72, 72 }, 2.0);
        drawSpinnerFrame(ctx.context(), i, frames);
        char name[64];
        std::snprintf(name, sizeof name, "public_loading_%05d@2x.png", i);
        if (!ctx.makeImage()->writePNG(dir / name)) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    std::printf("wrote %d frames to %s\n", frames, dir.string().c_str());
    return 0;
}
