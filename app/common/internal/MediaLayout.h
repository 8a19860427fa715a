// Small layout helpers shared by the picture screens.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace media {

// Space taken by the status and navigation bars: 62 on the 736-point-high screen, else 64.
[[nodiscard]] inline double barsHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

// The app's bar colours for a navigation stack that a picture screen presents: the base
// screen's bar buttons are white and need the coloured bar under them.
inline void styleNavigationBar(ui::NavigationController& nav)
{
    auto bar = nav.navigationBar();
    bar->barTintColor = ui::Color::tint();
    bar->tintColor = ui::Color::white();
    bar->titleColor = ui::Color::white();
    bar->titleFont = ui::Font::named("SourceHanSansCN-Normal", 18);
}

}  // namespace media
