// The "+" menu opened on its own: over a stand-in messages page, with the conference item
// (corp switch on) and without it. The menu is made once the page is on the window, since it
// takes its picture of the window when it is made. The corp switch is set
// only while the menu is made, and the stored one put back.
#include "app/UI/conversations/JTSessionFunctionView.h"
#include "app/UI/conversations/internal/ConversationScreenParts.h"
#include "app/account/JTProfile.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

struct DemoRow {
    const char* name;
    const char* summary;
    const char* time;
};

constexpr DemoRow kDemoRows[] = {
    { "产品设计组", "李娜：下午三点在二号会议室评审", "14:32" },
    { "王强", "好的，明天上午给你答复", "13:05" },
    { "系统消息", "陈静申请加入「市场部」", "昨天" },
    { "邮件", "本周例会纪要", "昨天" },
    { "赵磊", "[图片]", "星期三" },
    { "客户支持", "张伟：问题已经解决了", "12/08" },
};

// A stand-in for the conversation list: name, summary and time per row, so the menu's blurred
// picture has something to show.
class DemoMessagesPage : public ui::ViewController {
public:
    void viewDidLoad() override
    {
        ui::ViewController::viewDidLoad();
        setTitle("消息");
        ui::View& root = *view();
        root.setBackgroundColor(ui::Color::white());
        const double width = root.bounds().width();
        double y = 64;
        for (const DemoRow& row : kDemoRows) {
            auto avatar = std::make_shared<ui::View>(ui::Rect { 12, y + 10, 44, 44 });
            avatar->setBackgroundColor(ui::Color::rgb(0x5C, 0x9A, 0xFE));
            avatar->setCornerRadius(22);
            root.addSubview(avatar);
            addLabel(root, row.name, { 66, y + 12, width - 140, 20 }, 16, ui::Color::black());
            addLabel(root, row.summary, { 66, y + 36, width - 80, 18 }, 13,
                ui::Color::rgb(140, 140, 140));
            addLabel(
                root, row.time, { width - 72, y + 12, 60, 18 }, 12, ui::Color::rgb(170, 170, 170));
            auto line = std::make_shared<ui::View>(ui::Rect { 66, y + 63.5, width - 66, 0.5 });
            line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
            root.addSubview(line);
            y += 64;
        }
    }

private:
    static void addLabel(ui::View& root, const std::string& text, const ui::Rect& frame,
        double fontSize, const ui::Color& colour)
    {
        auto label = std::make_shared<ui::Label>(frame);
        label->setText(text);
        label->setFont(ui::Font::system(fontSize));
        label->setTextColor(colour);
        root.addSubview(label);
    }
};

void showMenu(const std::optional<std::string>& corpSwitches)
{
    auto profile = JTProfile::shareInstance();
    const std::optional<std::string> stored = profile->getcorpSwitches();
    profile->setcorpSwitches(corpSwitches);
    auto menu = JTSessionFunctionView::createWithDelegate({});
    profile->setcorpSwitches(stored);
    menu->show();  // the window keeps it
}

// The page goes up at once; the menu, which pictures the window, once the page is on it.
std::function<void(ui::Window&)> openMenuOverDemoPage(std::optional<std::string> corpSwitches)
{
    return [corpSwitches](ui::Window& window) {
        window.setRootViewController(
            ui::NavigationController::create(std::make_shared<DemoMessagesPage>()));
        foundation::DispatchQueue::main()->async([corpSwitches] { showMenu(corpSwitches); });
    };
}

}  // namespace

void registerFunctionMenuScreens(ScreenRegistry& registry)
{
    registry.add({ "function-menu",
        "the \"+\" menu of the messages tab over its blurred page, chat and phone conference",
        openMenuOverDemoPage("11111111111"), nullptr });
    registry.add({ "function-menu-chat-only",
        "the \"+\" menu with the corp's phone-conference switch off: only the chat item",
        openMenuOverDemoPage("1111111111"), nullptr });
}
