/*
 * Applies the common look once on loading, and on each appearance checks whether the title suits
 * the next screen's back button.
 */
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/TextUnits.h"

namespace {

// A back button longer than this would crowd the next screen's title.
constexpr std::size_t kLongestBackTitle = 3;

}  // namespace

RXBaseViewController::RXBaseViewController()
{
    hidesBottomBarWhenPushed = true;
}

bool RXBaseViewController::backItemNeedsTitle(const std::string& title)
{
    // "设置" is 2 units and stays; "ABCD" is 4 and is replaced.
    return title.empty() || foundation::utf16Length(title) > kLongestBackTitle;
}

void RXBaseViewController::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // Runs last, so what it sets is not overwritten by the white background.
    setUpOnViewDidLoad();
}

void RXBaseViewController::viewWillAppear(bool animated)
{
    ViewControllerBase::viewWillAppear(animated);
    auto& back = navigationItem().backBarButtonItem;
    if (back && backItemNeedsTitle(navigationItem().title)) {
        back->title = "返回";
        navigationItemChanged();
    }
}
