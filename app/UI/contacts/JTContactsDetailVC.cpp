// Each view's place follows from the one above it; the mail line and the number group keep
// their space when hidden, so the buttons stay where they are for an invisible person.
#include "app/UI/contacts/JTContactsDetailVC.h"

#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/device/Analytics.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

// A null contact is replaced by a default-constructed one, so contacter_ is never null and the
// page reads its name, mail, phone and visible flag without checks.
JTContactsDetailVC::JTContactsDetailVC(std::shared_ptr<JTContacter> contacter)
    : contacter_(contacter ? std::move(contacter) : std::make_shared<JTContacter>())
{
}

void JTContactsDetailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle("联系人");
    const ui::Size screen = ui::Screen::size();
    const double w = screen.width;
    const bool visible = contacter_->visible;
    view()->setBackgroundColor(ui::Color::white());
    // The view is 62 points shorter than a 736-point screen and 64 shorter than any other: 674 for
    // 736, 603 for 667.
    scrollView_ = std::make_shared<ui::ScrollView>(
        ui::Rect { 0, 0, w, screen.height - (screen.height == 736 ? 62 : 64) });
    view()->addSubview(scrollView_);

    // The layout runs strictly downwards, so a changed height moves all that follows. The avatar
    // ends at 105, the name spans 125 to 145, the mail 155 to 175, the first divider is at 195,
    // the number spans 244.5 to 263.5, the message button 329 to 379 and the task button 409 to
    // 459.
    avatarView_ = JTAvatarImageView::createWithContacter({ (w - 75) / 2, 30, 75, 75 }, contacter_);
    scrollView_->addSubview(avatarView_);
    titleLabel_ = makeLabel({ (w - 200) / 2, avatarView_->frame().maxY() + 20, 200, 20 }, 20,
        rgb(51, 51, 51), contacter_->name);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    scrollView_->addSubview(titleLabel_);
    detailLabel_ = makeLabel({ (w - 300) / 2, titleLabel_->frame().maxY() + 10, 300, 20 }, 13,
        rgb(153, 153, 153), contacter_->email);
    detailLabel_->setTextAlignment(ui::TextAlignment::Center);
    detailLabel_->setHidden(!visible);
    scrollView_->addSubview(detailLabel_);
    auto divider1 = std::make_shared<ui::View>(
        ui::Rect { 15, detailLabel_->frame().maxY() + 20, w - 30, 0.5 });
    divider1->setBackgroundColor(rgb(220, 220, 220));
    scrollView_->addSubview(divider1);
    auto caption
        = makeLabel({ 15, divider1->frame().maxY() + 25, 100, 14 }, 13, rgb(153, 153, 153), "手机");
    auto number = makeLabel(
        { 15, caption->frame().maxY() + 10, 300, 19 }, 17, rgb(51, 51, 51), contacter_->phone);
    // Starting at the caption's bottom edge, 234.5, the 40-point button reaches 274.5, which
    // centres it on the number line to within half a point.
    phoneButton_
        = std::make_shared<ui::Button>(ui::Rect { w - 55, caption->frame().maxY(), 40, 40 });
    phoneButton_->setImage(skinIcon("icon_phone"));
    auto divider2
        = std::make_shared<ui::View>(ui::Rect { 15, number->frame().maxY() + 25, w - 30, 0.5 });
    divider2->setBackgroundColor(rgb(220, 220, 220));
    // The four views hide or show together and are added either way. The flag was read once at the
    // top, so a later change to the contact does not reach a loaded page.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             caption, number, phoneButton_, divider2 }) {
        v->setHidden(!visible);
        scrollView_->addSubview(v);
    }
    messageButton_
        = std::make_shared<ui::Button>(ui::Rect { 15, divider2->frame().maxY() + 40, w - 30, 50 });
    messageButton_->setTitle("发送消息");
    messageButton_->setTitleColor(ui::Color::white());
    messageButton_->setBackgroundColor(skinColor("bgcor6"));
    taskButton_ = std::make_shared<ui::Button>(
        ui::Rect { 15, messageButton_->frame().maxY() + 30, w - 30, 50 });
    taskButton_->setTitle("发起事儿");
    taskButton_->setTitleColor(rgb(92, 154, 254));
    taskButton_->setBackgroundImage(ui::Image::named("gray_button"));
    scrollView_->addSubview(messageButton_);
    scrollView_->addSubview(taskButton_);
    // The content is 509 points high, so a 480-point screen, with 416 visible, has to scroll. The
    // width equals the view's, which leaves no sideways scrolling.
    scrollView_->setContentSize({ w, taskButton_->frame().maxY() + 50 });

    // The page owns the buttons and they own these actions, so capturing the page strongly would
    // form a cycle and it would never be freed. The locked pointer also keeps the page alive until
    // the action returns.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto bind = [weak](ui::Button& button, void (JTContactsDetailVC::*action)()) {
        button.addAction(
            [weak, action](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTContactsDetailVC>(weak.lock()))
                    ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside);
    };
    bind(*phoneButton_, &JTContactsDetailVC::phoneBtnAction);
    bind(*messageButton_, &JTContactsDetailVC::messageBtnAction);
    bind(*taskButton_, &JTContactsDetailVC::taskBtnAction);
}

// The event is counted before the number is looked at, so a press also counts when no URL can be
// made from it and nothing opens.
void JTContactsDetailVC::phoneBtnAction()
{
    device::Analytics::shared()->event("Make_PhoneCall_FromContacterInfo");
    // Through the device's opener with the dialable characters only; no hidden web view.
    if (auto url = PXDialURL::telColonURL(contacter_->phone))
        device::UrlOpener::shared()->openURL(*url);
}

// Outside a JTSessionNavController the stack goes back to its root, without animation, before the
// notice is posted. That pop may drop the stack's hold on this page, yet contacter_ is read after
// it: the button's action holds the page meanwhile, and any other caller must do the same.
void JTContactsDetailVC::messageBtnAction()
{
    device::Analytics::shared()->event("Send_Message_FromContacterInfo");
    auto nav = navigationController();
    if (nav && nav->className() != "JTSessionNavController")
        (void)nav->popToRootViewController(false);
    foundation::NotificationCenter::defaultCenter().post(kCreateSessionWithContacterNtf, {},
        foundation::Dictionary { { kUserInfoKey, foundation::Value(contacter_) } });
}

void JTContactsDetailVC::taskBtnAction()
{
    foundation::logInfo("contacts", "发起事儿");
}

// Unlike messageBtnAction, this pops whatever the class of the navigation controller. It too reads
// contacter_ after the pop, so the caller must hold the page during the call.
void JTContactsDetailVC::emailBtnAction()
{
    if (auto nav = navigationController())
        nav->popToRootViewController(false);
    foundation::NotificationCenter::defaultCenter().post(
        kSendEMailNtf, foundation::Value(), { { "userInfoKey", foundation::Value(contacter_) } });
}
