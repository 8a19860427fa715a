/*
 * Lays out equal tiles row by row, working in unscaled units and converting to points only when a
 * corner is stored. The two presets differ only in where the first row starts and how far rows are
 * apart.
 */
#include "app/UI/workapps/JTConferenceTileWalk.h"

#include <cassert>

namespace jtconference {

TileWalk runningWalk()
{
    return TileWalk {};
}

TileWalk bookingWalk()
{
    TileWalk walk;
    walk.startY = 45;
    walk.rowGap = 12;
    return walk;
}

std::vector<ui::Point> walkTiles(
    std::size_t count, double areaWidth, double scale, const TileWalk& walk)
{
    assert(scale > 0 && "the walk needs the screen's width scale");
    std::vector<ui::Point> corners;
    corners.reserve(count);
    // The area comes in points while the walk's lengths are in units, so it is converted once
    // here.
    const double width = areaWidth / scale;
    double x = walk.startX;
    double y = walk.startY;
    // With the running walk, 320 points and scale 1, the limit is 306: the fifth tile ends at 298
    // and fits, the sixth starts a row at (20, 94.4).
    for (std::size_t i = 0; i < count; ++i) {
        // A row always takes its first tile, however narrow the area.
        if (x > walk.startX && x + walk.tileWidth > width - walk.rightMargin) {
            x = walk.startX;
            y += walk.tileHeight + walk.rowGap;
        }
        corners.push_back({ x * scale, y * scale });
        x += walk.tileWidth + walk.gap;
    }
    return corners;
}

}  // namespace jtconference
