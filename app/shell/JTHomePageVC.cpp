#include "app/shell/JTHomePageVC.h"

#include "platform/ui/Color.h"

JTHomePageVC::JTHomePageVC() = default;
JTHomePageVC::~JTHomePageVC() = default;

void JTHomePageVC::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar("首页", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}
