// Where the conference screens put their person tiles (and the add tile after them): a pen
// walks right in steps of tile width plus gap and starts a new row when the next tile would
// pass the area's width less the right margin. Lengths are in units of a 320-point-wide screen;
// the walk scales them by `scale` (screen width / 320).
#pragma once

#include "platform/ui/Geometry.h"

#include <cstddef>
#include <vector>

namespace jtconference {

struct TileWalk {
    double startX = 20;
    double startY = 20;
    double tileWidth = 38.4;
    double tileHeight = 61.4;
    double gap = 21.5;  // between tiles of a row
    double rowGap = 13;  // between a row's bottom and the next row's top
    double rightMargin = 14;
};

// The running screen's walk (first tile at (20, 20), rows 13 apart).
[[nodiscard]] TileWalk runningWalk();
// The booking screen's walk (first tile at (20, 45), rows 12 apart).
[[nodiscard]] TileWalk bookingWalk();

// The top-left corners (in points) of `count` items in an area `areaWidth` points wide.
[[nodiscard]] std::vector<ui::Point> walkTiles(
    std::size_t count, double areaWidth, double scale, const TileWalk& walk);

}  // namespace jtconference
