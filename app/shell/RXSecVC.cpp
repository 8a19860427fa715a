// The "接口调试" developer screen. Its logout wipes every stored setting of every user, which is
// why it stays out of builds without assertions (see ShellDrawerScreens.cpp).
#include "app/shell/RXSecVC.h"

#include "app/UI/account/JTLoginVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

// One row of the button table; the member function pointer lets a row name its action without an
// object, which viewDidLoad supplies at the tap.
struct ButtonSpec {
    double y;
    const char* title;
    void (RXSecVC::*action)();
};

// Rows start 100 points apart and a button is 40 high, leaving gaps of 60. A new button needs only
// a row here and a method.
const ButtonSpec kButtons[] = {
    { 100, "测试平台接口", &RXSecVC::testPlatformBtnAction },
    { 200, "测试任务接口", &RXSecVC::testTaskBtnAction },
    { 300, "测试登录接口", &RXSecVC::testLoginBtnAction },
    { 400, "测试登出接口", &RXSecVC::testLogoutBtnAction },
};

constexpr double kSideMargin = 40;
constexpr double kButtonHeight = 40;

// Built on first use and shared by all instances of the screen, so replaced operations last until
// they are set again.
RXSecVC::Operations& operations()
{
    static RXSecVC::Operations ops;
    return ops;
}

}  // namespace

// Replaces both operations together; one left empty falls back to the system's own call.
void RXSecVC::setOperations(Operations ops)
{
    operations() = std::move(ops);
}

RXSecVC::RXSecVC()
{
    hidesBottomBarWhenPushed = false;
}

void RXSecVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("接口调试", std::nullopt, std::nullopt, "测试", "测试");
    // Equal margins on both sides: a 375-point screen gives 375 - 2 * 40 = 295.
    const double width = ui::Screen::bounds().size.width - 2 * kSideMargin;
    // The view holds the buttons and they hold their actions, so a strong capture would keep the
    // screen alive through its own view.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    for (const ButtonSpec& spec : kButtons) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect { kSideMargin, spec.y, width, kButtonHeight }, ui::ButtonType::Custom);
        button->setBackgroundColor(ui::Color::rgb(59, 160, 237));
        button->setTitle(spec.title);
        auto action = spec.action;
        button->addAction(
            [weakSelf, action](ui::Control&) {
                // A tap after the screen has gone finds no object and does nothing.
                if (auto self = std::static_pointer_cast<RXSecVC>(weakSelf.lock()))
                    ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        view()->addSubview(button);
    }
}

// A replaced operation runs instead of the download, not besides it. The real call gets null
// callbacks, so this screen shows neither its result nor its failure.
void RXSecVC::testPlatformBtnAction()
{
    if (operations().platform) {
        operations().platform();
        return;
    }
    JTPlatformManager::getCorpContactsOnlineWithCorpID(kTestCorpID, nullptr, nullptr);
}

void RXSecVC::testTaskBtnAction()
{
    if (operations().task) {
        operations().task();
        return;
    }
    JTPlatformManager::getTaskListWithSuccess(nullptr, nullptr);
}

// Not covered by Operations, so tests get the real login screen too.
void RXSecVC::testLoginBtnAction()
{
    auto login = ui::NavigationController::create(std::make_shared<JTLoginVC>());
    presentViewController(login, true, [] {});
}

void RXSecVC::testLogoutBtnAction()
{
    auto defaults = foundation::UserDefaults::standard();
    for (const auto& [key, value] : defaults->dictionaryRepresentation())
        defaults->removeObjectForKey(key);
    // A failed save is only logged; the logout goes on with the settings removed in memory.
    if (auto saved = defaults->synchronize(); !saved)
        foundation::logWarning("shell", "the wiped settings could not be saved");
    // The notification is posted from the toast's callback, after the wipe and the save.
    Alert::showPopInfoWithTimeout(view(), "正在登出...",
        [] { foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification); });
}
