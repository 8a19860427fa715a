#include "platform/ui/Renderer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class RendererTest : public testing::UiTest {};

TEST_F(RendererTest, DemoScreenRenders)
{
    auto root = std::make_shared<ViewController>();
    root->setTitle("消息");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    auto v = root->view();
    v->setBackgroundColor(Color::white());
    auto label = std::make_shared<Label>(Rect{15, 80, 345, 60});
    label->setText("企业通讯录同步完成，共 128 位同事");
    label->setNumberOfLines(0);
    label->setFont(Font::named("SourceHanSansCN-Normal", 16));
    v->addSubview(label);
    auto button = std::make_shared<Button>(Rect{15, 160, 345, 44});
    button->setTitle("登录");
    button->setBackgroundColor(Color::tint());
    button->setCornerRadius(5);
    v->addSubview(button);
    auto field = std::make_shared<TextField>(Rect{15, 220, 345, 44});
    field->placeholder = "手机号";
    field->borderStyle = TextBorderStyle::RoundedRect;
    v->addSubview(field);
    field->becomeFirstResponder();
    window->typeText("138");
    clock->runFor(0.5);
    auto path = saveArtifact(*window, "demo");
    auto img = Renderer::renderImage(*window);
    EXPECT_EQ(img->pixelWidth(), 750);
    EXPECT_EQ(img->pixelHeight(), 1334);
}

}  // namespace
}  // namespace ui
