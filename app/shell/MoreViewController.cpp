#include "app/shell/MoreViewController.h"

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

MoreViewController::MoreViewController() = default;
MoreViewController::~MoreViewController() = default;

void MoreViewController::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    setTitle("更多");
    view()->setBackgroundColor(ui::Color::hex(0xEEEEEE));
}
