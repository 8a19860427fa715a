// Small layout helpers shared by the picture screens.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <cmath>

namespace media {

// Space taken by the status and navigation bars: 62 on the 736-point-high screen, else 64.
[[nodiscard]] inline double barsHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

// Whether the pan of a picture's zoom scroller, inside a paging scroller, may begin: only along
// an axis on which the zoomed picture is larger than the page. Otherwise the pan would win the
// touch, move nothing and keep the swipe from turning the page.
[[nodiscard]] inline bool zoomPanShouldBegin(const ui::ScrollView& zoom, ui::GestureRecognizer& g)
{
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g);
    ui::Point t = pan ? pan->translationInView(nullptr) : ui::Point {};
    ui::Size content = zoom.contentSize();
    ui::Size page = zoom.bounds().size;
    bool horizontal = std::abs(t.x) >= std::abs(t.y);
    return horizontal ? content.width > page.width : content.height > page.height;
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
