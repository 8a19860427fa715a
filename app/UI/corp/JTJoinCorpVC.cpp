// The join page. Service answers reach the page through a weak pointer; keyboard observations
// end with the page.
#include "app/UI/corp/JTJoinCorpVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/JTInviteCodeVC.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

constexpr const char* kFont = "SourceHanSansCN-Normal";

// Frame and font size are taken as given: initView scales them before the call, while the
// recommendation rows pass plain points.
std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, const std::string& text, double size, const ui::Color& color)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::named(kFont, size));
    label->setTextColor(color);
    return label;
}

}  // namespace

// One CorpCreation serves the page for its whole life. The invite code page gets the same object,
// so its running state is shared between the two.
JTJoinCorpVC::JTJoinCorpVC(RecommendList corps)
    : corpArray_(std::move(corps))
    , creation_(std::make_shared<CorpCreation>())
{
}

JTJoinCorpVC::~JTJoinCorpVC()
{
    // The observers are registered under this raw address, so they have to go before the address
    // can belong to another object.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string JTJoinCorpVC::countText(std::int64_t count)
{
    return "你有" + std::to_string(count) + "个通讯录朋友已加入团队";
}

double JTJoinCorpVC::keyboardShift(double keyboardHeight, double fieldBottom, double screenHeight)
{
    // fieldBottom is measured inside the page, which starts below the bars, so their height comes
    // off the screen height too.
    const double bar = screenHeight == 736 ? 62 : 64;
    // The room under the field, less a scaled margin of 100. With that margin at 100, a 667-point
    // screen and a field ending at 433 leave 667 - 64 - 433 - 100 = 70, so a 258-point keyboard
    // moves the page by 188.
    const double free = screenHeight - bar - fieldBottom - layout::scaled(100);
    // A keyboard that fits in the free room moves nothing, and the page never moves by more than
    // the keyboard's height, even when the free room is negative. The inner max keeps the upper
    // bound from falling below 0, which std::clamp requires.
    return std::clamp(keyboardHeight - free, 0.0, std::max(keyboardHeight, 0.0));
}

std::shared_ptr<ui::View> JTJoinCorpVC::corpRow(int index) const
{
    // Null for an index other than 0 and 1, and also for a row that initView did not create
    // because its recommendation was missing.
    return index == 0 ? joinCorpView1_ : (index == 1 ? joinCorpView2_ : nullptr);
}

std::shared_ptr<JTButton> JTJoinCorpVC::applyButton(int index) const
{
    auto row = corpRow(index);
    if (!row)
        return nullptr;
    // The button is found by the tag createJoinCorpView gave it, so the tags here and in initView
    // have to stay paired with the same rows.
    return std::dynamic_pointer_cast<JTButton>(
        row->viewWithTag(index == 0 ? kFirstApplyTag : kSecondApplyTag));
}

void JTJoinCorpVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "返回登录");
    // The bar is light here; the shared white bar text would barely show on it.
    if (auto back = rightBarButton())
        back->setTitleColor(kBackToLoginColor);
    // The way back is the right button instead, which rightBtnPressed answers by going to the root
    // page.
    navigationItem().hidesBackButton = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // A strong pointer in these handlers would keep the page alive through the notification
    // center, and the destructor that removes them would not run.
    std::weak_ptr<JTJoinCorpVC> weak = std::static_pointer_cast<JTJoinCorpVC>(shared_from_this());
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock())
                self->willShowKeyboard(n);
        });
    center.addObserver(
        this, ui::kKeyboardWillHideNotification, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock())
                self->willHideKeyboard(n);
        });
    initView();
}

void JTJoinCorpVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    // Ending the edit closes the keyboard, and the hide notification then lets willHideKeyboard
    // move the page back.
    view()->endEditing(true);
}

void JTJoinCorpVC::initView()
{
    using layout::scaled;
    const bool tall = ui::Screen::size().height == 736;
    joinBgView_ = std::make_shared<ui::View>(
        ui::Rect { 0, 0, scaled(375), tall ? scaled(271) : scaled(269) });
    joinBgView_->setBackgroundColor(ui::Color::rgb(92, 154, 254));
    view()->addSubview(joinBgView_);

    auto heading = makeLabel({ 0, scaled(15), scaled(375), scaled(24) }, "加入一个你认识的团队",
        scaled(22), ui::Color::white());
    heading->setTextAlignment(ui::TextAlignment::Center);
    joinBgView_->addSubview(heading);

    // Each recommendation has a fixed place. A null first entry leaves its place empty, and the
    // second one still appears at 169.
    if (!corpArray_.empty() && corpArray_[0]) {
        joinCorpView1_ = createJoinCorpView(
            { scaled(15), scaled(89), scaled(345), scaled(50) }, kFirstApplyTag, *corpArray_[0]);
        view()->addSubview(joinCorpView1_);
    }
    if (corpArray_.size() >= 2 && corpArray_[1]) {
        joinCorpView2_ = createJoinCorpView(
            { scaled(15), scaled(169), scaled(345), scaled(50) }, kSecondApplyTag, *corpArray_[1]);
        view()->addSubview(joinCorpView2_);
    }

    // A 22-point line of Chinese is taller than 24 points: the frame grows 5 points each way
    // around the same centre, so the glyphs are not cut and nothing below moves.
    const double createTop = tall ? scaled(331) : scaled(329);
    auto createLabel = makeLabel({ 0, createTop - scaled(5), scaled(375), scaled(34) },
        "或创建属于你的团队", scaled(22), ui::Color::black());
    createLabel->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(createLabel);

    // The offset counts the label's nominal height of 24, not its enlarged frame: at scale 1 the
    // field starts at 329 + 24 + 30 = 383 and ends at 433, the bottom edge that keyboardShift
    // works with.
    createTextfield_ = std::make_shared<JTTextField>(
        ui::Rect { scaled(15), createTop + scaled(24) + scaled(30), scaled(345), scaled(50) });
    createTextfield_->placeholder = "我的团队名称";
    std::weak_ptr<JTJoinCorpVC> weak = std::static_pointer_cast<JTJoinCorpVC>(shared_from_this());
    createTextfield_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->textFieldDidChange();
        },
        ui::ControlEvent::EditingChanged);
    view()->addSubview(createTextfield_);

    createButton_ = std::make_shared<JTButton>(ui::Rect {
        scaled(15), createTextfield_->frame().maxY() + scaled(40), scaled(345), scaled(43) });
    createButton_->setTitle("创建");
    // The field starts empty; textFieldDidChange enables the button once there is a name.
    createButton_->setEnabled(false);
    createButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->createClicked();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(createButton_);

    // Plain points, unlike the controls above: 70 from the right with a width of 55 leaves a
    // 15-point margin on every screen width.
    inviteCodeButton_ = std::make_shared<ui::Button>(
        ui::Rect { ui::Screen::size().width - 70, createButton_->frame().maxY() + 15, 55, 20 });
    inviteCodeButton_->setTitle("邀请码");
    inviteCodeButton_->setTitleColor(ui::Color::rgb(92, 154, 254));
    inviteCodeButton_->titleLabel().setFont(ui::Font::system(13));
    inviteCodeButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->inviteCodeButtonClicked();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(inviteCodeButton_);
}

std::shared_ptr<ui::View> JTJoinCorpVC::createJoinCorpView(
    const ui::Rect& frame, long tag, const JTRecommendCorpInfo& corp)
{
    auto row = std::make_shared<ui::View>(frame);
    // On the 320-point screen the row is narrower than the button's place at 255: the button
    // keeps to the row's right edge there, and the texts end before it.
    const double applyX = std::min(255.0, frame.width() - 90);
    row->addSubview(makeLabel({ 0, 5, applyX - 5, 25 }, corp.corpName, 18, ui::Color::white()));
    row->addSubview(
        makeLabel({ 0, 30, applyX - 5, 15 }, countText(corp.count), 11, ui::Color::white()));
    auto apply = std::make_shared<JTButton>(ui::Rect { applyX, 10, 90, 30 }, ui::Color::white());
    apply->setTitle(kApplyTitle);
    apply->titleLabel().setFont(ui::Font::named(kFont, 15));
    apply->setTag(tag);
    std::weak_ptr<JTJoinCorpVC> weak = std::static_pointer_cast<JTJoinCorpVC>(shared_from_this());
    // The handler keeps its own copy of the ID, so it does not depend on the corp reference after
    // this method returns.
    std::string corpID = corp.corpID;
    apply->addAction(
        [weak, tag, corpID](ui::Control&) {
            if (auto self = weak.lock())
                self->joinCorpReq(tag, corpID);
        },
        ui::ControlEvent::TouchUpInside);
    row->addSubview(apply);
    // At scale 1 the row is 50 high and this line lies at 55, below its bounds, so clipping the
    // row would hide the line.
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 55, frame.width(), 0.6 });
    line->setBackgroundColor(ui::Color::white());
    row->addSubview(line);
    return row;
}

void JTJoinCorpVC::joinCorpReq(long tag, const std::string& corpID)
{
    device::Analytics::shared()->event("Apply_Join");
    Alert::showLoadingView(view(), "正在提交申请");
    std::weak_ptr<JTJoinCorpVC> weak = std::static_pointer_cast<JTJoinCorpVC>(shared_from_this());
    JTPlatformManager::joinCorp(
        corpID,
        [weak, tag](const std::string&) {
            // The box is closed before the page is looked up, so it goes away even when the page
            // has been left during the request.
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            // The tag leads back to the row that was tapped. Only success changes its button;
            // after an error it stays as it was and the user can apply again.
            if (auto button = self->applyButton(tag == kFirstApplyTag ? 0 : 1)) {
                button->setTitle(kWaitingTitle);
                button->setBorderHidden(true);
            }
            corprules::showErrorAlert(kAppliedAlert);
        },
        [](const JTError& error) {
            Alert::dismissLoadingView();
            corprules::showErrorAlert(error.displayText());
        });
}

void JTJoinCorpVC::textFieldDidChange()
{
    std::string cut = corprules::cutToUnits(createTextfield_->text(), corprules::kCorpNameUnits);
    // The text is written back only when it was cut, so typing within the limit leaves the field
    // untouched. The button follows the cut text, the one that createClicked will send.
    if (cut != createTextfield_->text())
        createTextfield_->setText(cut);
    createButton_->setEnabled(!cut.empty());
}

void JTJoinCorpVC::createClicked()
{
    // The running check stops a second tap from starting another creation while the first is under
    // way. The event is recorded after both checks, so refused taps are not counted.
    if (createTextfield_->text().empty() || creation_->isRunning())
        return;
    device::Analytics::shared()->event("Creat_Corp");
    creation_->createAndEnter(createTextfield_->text(), inviteCode_.value_or(""), view());
}

void JTJoinCorpVC::inviteCodeButtonClicked()
{
    auto page = std::make_shared<JTInviteCodeVC>(creation_);
    // The page gets the name as typed at this moment, the code entered so far, if there is one,
    // and this page as its delegate. Without a navigation controller it is simply dropped.
    page->CopName = createTextfield_->text();
    page->delegate = std::static_pointer_cast<JTJoinCorpVC>(shared_from_this());
    page->invitePhoneCode = inviteCode_;
    if (auto nav = navigationController())
        nav->pushViewController(page, true);
}

void JTJoinCorpVC::rightBtnPressed()
{
    if (auto nav = navigationController())
        nav->popToRootViewController(true);
}

void JTJoinCorpVC::willShowKeyboard(const foundation::Notification& n)
{
    // The field's frame is relative to the page, so moving the page does not change it. Each
    // notification therefore computes the full shift anew and sets it, rather than adding to the
    // last one, when the keyboard changes height.
    const double shift = keyboardShift(ui::keyboardFrameEnd(n).height(),
        createTextfield_->frame().maxY(), ui::Screen::size().height);
    auto page = view();
    ui::View::animate(ui::keyboardAnimationDuration(n),
        [&] { page->setTransform(ui::AffineTransform::translation(0, -shift)); });
}

void JTJoinCorpVC::willHideKeyboard(const foundation::Notification& n)
{
    auto page = view();
    // The identity transform undoes whatever shift was set, so no earlier value has to be
    // remembered.
    ui::View::animate(
        ui::keyboardAnimationDuration(n), [&] { page->setTransform(ui::AffineTransform {}); });
}
