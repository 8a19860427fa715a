// Small layout helpers shared by the picture screens.
#pragma once

#include "platform/ui/Screen.h"

namespace media {

// Space taken by the status and navigation bars: 62 on the 736-point-high screen, else 64.
[[nodiscard]] inline double barsHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

}  // namespace media
