/*
 * Fills in an empty white page whose only content is its navigation bar.
 */
#include "app/shell/RXOneVC.h"

RXOneVC::RXOneVC()
{
    hidesBottomBarWhenPushed = false;
}

void RXOneVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar("消息", std::nullopt, std::nullopt, "测试", "测试");
}
