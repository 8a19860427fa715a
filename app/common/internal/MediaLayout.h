// Small layout helpers shared by the picture screens.
#pragma once

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <cmath>
#include <memory>

namespace media {

// Space taken by the status and navigation bars: 62 on the 736-point-high screen, else 64.
[[nodiscard]] inline double barsHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

// The side of one square thumbnail in the album screens' grid: four a row.
[[nodiscard]] inline double thumbnailSide(double screenWidth)
{
    return screenWidth / 4 - 5;
}

// The square thumbnail grid of the album screens on a screen `screenWidth` wide, 4 points
// apart and from the edges.
[[nodiscard]] inline std::shared_ptr<ui::CollectionViewFlowLayout> thumbnailGridLayout(
    double screenWidth)
{
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    double side = thumbnailSide(screenWidth);
    layout->itemSize = { side, side };
    layout->sectionInset = { 4, 4, 4, 4 };
    layout->minimumLineSpacing = 4;
    layout->minimumInteritemSpacing = 4;
    layout->headerReferenceSize = { 4, 4 };
    return layout;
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
