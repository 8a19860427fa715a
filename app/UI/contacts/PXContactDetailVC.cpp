// The person page. Rows are fixed when the page is made; the signature is asked for when the
// view loads and shown when it comes (the model's own signature when the request fails).
#include "app/UI/contacts/PXContactDetailVC.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/contacts/PXDialURL.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactNotifications.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

using namespace contactsinternal;

// A null model is replaced by an empty one, so the other methods use model_ without a null check.
// The two kinds of page count their rows differently: the enterprise page lists titled values in
// cellModelArray_, the personal page keeps only a number of rows.
PXContactDetailVC::PXContactDetailVC(
    std::shared_ptr<PXContactUIModel> model, bool isFromEnterpriseVC, bool isRelateEnterprise)
    : model_(model ? std::move(model) : std::make_shared<PXContactUIModel>())
    , isFromEnterpriseVC_(isFromEnterpriseVC)
    , isRelateEnterprise_(isRelateEnterprise)
{
    if (isFromEnterpriseVC_) {
        // A person who is not visible gets no number or mail rows: the first section stays empty,
        // while the company section still shows.
        if (!model_->visible)
            return;
        // Empty values make no row, so the array has no gaps and its index is the table row. With
        // only a phone and a mail, the mail is row 1.
        auto add = [this](const char* title, const std::string& value) {
            if (!value.empty())
                cellModelArray_.push_back({ title, value });
        };
        add("长号", model_->phone);
        add("备用号", model_->alterPhone);
        // A short number is left out for a related corp and when it is "0", the mark for none.
        if (!model_->isRelateCorp && model_->shortPhone != "0")
            add("短号", model_->shortPhone);
        add("固话", model_->fixedPhone);
        add("邮箱", model_->email);
    } else {
        // One row for each phone, then one for the mail if there is any. cellForRow relies on this
        // order: with two phones and a mail there are three rows, and row 2 is the mail.
        personalRowCount_
            = static_cast<long long>(model_->allPhones.size()) + (model_->email.empty() ? 0 : 1);
    }
}

void PXContactDetailVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(rgb(245, 245, 245));
    // Must come before the buttons are wired below, since it creates backBtn_, qrCodeBtn_ and
    // signLabel_.
    buildHeader();
    const ui::Size screen = ui::Screen::size();
    // The table fills the space under the 154-point header. The enterprise page also leaves 44
    // points for the message button, even when that is hidden: on a screen 667 high the table gets
    // 469.
    const double tableHeight = screen.height - 154 - (isFromEnterpriseVC_ ? 44 : 0);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect { 0, 154, screen.width, tableHeight });
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->setBackgroundColor(rgb(245, 245, 245));
    // shared_from_this needs the page to be owned by a shared_ptr already, so this cannot move
    // into the constructor.
    tableView_->setDataSource(
        std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(tableView_);

    sendMessageBtn_
        = std::make_shared<ui::Button>(ui::Rect { 0, screen.height - 44, screen.width, 44 });
    sendMessageBtn_->setTitle("即时消息");
    sendMessageBtn_->setTitleColor(ui::Color::white());
    sendMessageBtn_->setBackgroundColor(skinColor("bgcor6"));
    sendMessageBtn_->setTag(kSendMessageTag);
    view()->addSubview(sendMessageBtn_);

    // The page owns the buttons and the buttons own their handlers, so a strong pointer here would
    // keep the page alive for good.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const auto& button : { backBtn_, qrCodeBtn_, sendMessageBtn_ }) {
        // One handler serves all three buttons and the tag picks the action. The locked pointer
        // also keeps the page alive while the action runs, which matters when that action pops the
        // page.
        button->addAction(
            [weak](ui::Control& control) {
                if (auto self = std::static_pointer_cast<PXContactDetailVC>(weak.lock()))
                    self->buttonClick(control.tag());
            },
            ui::ControlEvent::TouchUpInside);
    }
    const bool mayMessage = isPermitted(Feature::Message);
    // Shown only on an enterprise page, for a person outside the related corps, and when messaging
    // is permitted.
    sendMessageBtn_->setHidden(!isFromEnterpriseVC_ || isRelateEnterprise_ || !mayMessage);
    // The personal page has neither signature nor QR code. Button and icon are separate views, so
    // each is hidden.
    if (!isFromEnterpriseVC_) {
        signLabel_->setHidden(true);
        qrCodeBtn_->setHidden(true);
        qrCodeImageView_->setHidden(true);
    }
    fillHeader();
}

void PXContactDetailVC::buildHeader()
{
    const double w = ui::Screen::size().width;
    topView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 154 });
    topView_->setBackgroundColor(skinColor("bgcor6"));
    view()->addSubview(topView_);
    backBtn_ = std::make_shared<ui::Button>(ui::Rect { 5, 23, 32, 38 });
    backBtn_->setTag(kBackTag);
    backImageView_ = std::make_shared<ui::ImageView>(ui::Rect { 15, 33, 12, 18 });
    backImageView_->setImage(ui::Image::named("back"));
    backImageView_->setUserInteractionEnabled(false);
    titleLabel_ = makeLabel({ (w - 80) / 2, 33, 80, 20 }, 19, ui::Color::white(), "个人详情");
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    qrCodeBtn_ = std::make_shared<ui::Button>(ui::Rect { w - 5 - 37, 23, 37, 37 });
    qrCodeBtn_->setTag(kQRCodeTag);
    qrCodeImageView_ = std::make_shared<ui::ImageView>(ui::Rect { w - 15 - 17, 33, 17, 17 });
    qrCodeImageView_->setImage(ui::Image::named("erweima1"));
    qrCodeImageView_->setUserInteractionEnabled(false);
    // The avatar's bottom is 19 points above the header's, so it spans 80 to 135 with its centre
    // at 107.5. The radius below is half its side, which makes it round.
    headImageView_ = std::make_shared<ui::ImageView>(ui::Rect { 15, 154 - 19 - 55, 55, 55 });
    headImageView_->setCornerRadius(27.5);
    headImageView_->setClipsToBounds(true);
    headImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    const double left = 15 + 55 + 12;
    // On the enterprise page the name starts level with the avatar's top, leaving room for the
    // signature. Alone on the personal page it is centred on the avatar: 107.5 less 7.5 gives 100,
    // and the box from 97 to 118 has the same centre.
    const double nameTop = isFromEnterpriseVC_ ? 80 : headImageView_->frame().midY() - 7.5;
    // Boxes a little taller than the design's so the glyphs are not cut.
    nameLabel_ = makeLabel({ left, nameTop - 3, w - 25 - left, 21 }, 17, ui::Color::white());
    // On the enterprise page this box spans 107 to 137, room for two lines within the 154-point
    // header.
    signLabel_ = makeLabel({ left, nameTop + 15 + 12, w - 25 - left, 30 }, 12, ui::Color::white());
    signLabel_->setNumberOfLines(2);
    for (const auto& v :
        std::initializer_list<std::shared_ptr<ui::View>> { backBtn_, backImageView_, titleLabel_,
            qrCodeBtn_, qrCodeImageView_, headImageView_, nameLabel_, signLabel_ })
        topView_->addSubview(v);
}

void PXContactDetailVC::fillHeader()
{
    auto placeholder = NSUtil::makeDefaultAvatarImage(model_->name, false);
    // Only an enterprise person with an ID has the picture loaded by URL; otherwise the model's
    // own picture is used, or the placeholder made from the name.
    if (isFromEnterpriseVC_ && !model_->ID.empty())
        ui::setImageWithURL(
            *headImageView_, JTPlatformAPI::getAvatarUrlStr(model_->ID), placeholder);
    else
        headImageView_->setImage(model_->image ? model_->image : placeholder);
    nameLabel_->setText(model_->name);
    // The answers may come after the page has closed; the weak pointer lets it go, and such an
    // answer is then dropped.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    JTPlatformManager::getSignatureWithUID(
        model_->ID,
        [weak](const std::optional<std::string>& signature) {
            auto self = std::static_pointer_cast<PXContactDetailVC>(weak.lock());
            // A successful answer may carry no signature, and then the model's own is shown as
            // well.
            if (self)
                self->signLabel_->setText(signature.value_or(self->model_->signature));
        },
        [weak](const JTError&) {
            auto self = std::static_pointer_cast<PXContactDetailVC>(weak.lock());
            if (!self)
                return;
            self->signLabel_->setText(self->model_->signature);
            foundation::logInfo("contacts", "个人详情内获取个性签名失败，PXContactDetailVC");
        });
}

// The page draws its own header with a back button, so the navigation bar is hidden while it
// shows. viewWillDisappear brings it back for the next page, so the two must stay a pair.
void PXContactDetailVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void PXContactDetailVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
}

void PXContactDetailVC::buttonClick(long tag)
{
    foundation::logInfo("contacts", std::to_string(tag));
    if (tag == kBackTag) {
        if (auto nav = navigationController())
            (void)nav->popViewController(true);
    } else if (tag == kQRCodeTag) {
        // The code is refused for a person who is not visible, before any of their data is copied.
        if (!model_->visible) {
            Alert::showPopInfoWithTimeout(view(), "权限不足");
            return;
        }
        const auto& make = PXContactsScreens::factories().personShare;
        auto nav = navigationController();
        // Without a registered factory or a navigation controller the tap does nothing. The
        // factory may also return null, and then nothing is pushed.
        if (!make || !nav)
            return;
        auto info = std::make_shared<JTUserInfo>();
        info->userID = model_->ID;
        info->email = model_->email;
        info->name = model_->name;
        info->phone = model_->phone;
        info->deptName = model_->department;
        info->company = model_->company;
        if (auto page = make(info)) {
            page->hidesBottomBarWhenPushed = true;
            nav->pushViewController(page, true);
        }
    } else if (tag == kSendMessageTag) {
        sendInstantMessage();
    }
}

// Opens a conversation with this person. The stored record is looked up by phone number first, and
// nothing is changed unless it is found. Then come the tab switch, the saved phone, the pop and
// last the notification, so its receivers find the earlier steps done.
void PXContactDetailVC::sendInstantMessage()
{
    foundation::logInfo("contacts", "即时消息");
    auto store = JTContactsDatabase::create();
    // A store that could not be opened is treated like a missing record.
    auto contacter = store ? store->getLocalContacterWithPhoneNum(model_->phone) : nullptr;
    if (!contacter) {
        // Nothing to open: the conversation list needs the stored record.
        Alert::showPopInfoWithTimeout(view(), kMemberGoneText);
        return;
    }
    auto nav = navigationController();
    if (auto tabs = tabBarController())
        tabs->setSelectedIndex(2);
    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(model_->phone, kPhoneForSendNewsKey);
    // Tells the session stack by its class name and leaves it as it is; another stack goes back to
    // its root without animation.
    if (nav && nav->className() != "JTSessionNavController")
        (void)nav->popToRootViewController(false);
    // Passes on the stored record, not this page's model.
    foundation::NotificationCenter::defaultCenter().post(kCreateSessionWithContacterNtf, {},
        foundation::Dictionary { { kUserInfoKey, foundation::Value(contacter) } });
}

void PXContactDetailVC::callBtnClick(const std::string& number)
{
    PXDialURL::openTel(number);
}

void PXContactDetailVC::messageBtnClick(const std::string& number)
{
    PXDialURL::openSms(number);
}

long PXContactDetailVC::numberOfSections(ui::TableView&)
{
    return isFromEnterpriseVC_ ? 2 : 1;
}

// The second section exists only on the enterprise page. Its 3 rows must match the titles and
// values arrays in cellForRow.
long PXContactDetailVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (!isFromEnterpriseVC_)
        return static_cast<long>(personalRowCount_);
    return section == 0 ? static_cast<long>(cellModelArray_.size()) : 3;
}

std::shared_ptr<ui::TableViewCell> PXContactDetailVC::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (isFromEnterpriseVC_ && p.section == 1) {
        // The cast gives null both when no row is waiting for reuse and when the row is of another
        // class; a new one is made in either case.
        auto cell = std::dynamic_pointer_cast<PXContactDetailDepartmentCell>(
            table.dequeueReusableCell(PXContactDetailDepartmentCell::kReuseIdentifier));
        if (!cell)
            cell = std::make_shared<PXContactDetailDepartmentCell>();
        static const char* titles[] = { "公司", "部门", "职位" };
        const std::string* values[] = { &model_->company, &model_->department, &model_->duty };
        // Keeps the index inside the two arrays of three entries.
        const auto row = static_cast<std::size_t>(std::clamp(p.row, 0L, 2L));
        cell->contentLabel().setText(titles[row]);
        cell->contentDetailLabel().setText(*values[row]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PXContactPhoneMessageCell>(
        table.dequeueReusableCell(PXContactPhoneMessageCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<PXContactPhoneMessageCell>();
    // Set on every fill, because a reused row may still hold the callbacks of an earlier use. They
    // are weak because the page owns the table and the table holds its rows.
    cell->onCall = [weak](const std::string& n) {
        if (auto self = std::static_pointer_cast<PXContactDetailVC>(weak.lock()))
            self->callBtnClick(n);
    };
    cell->onMessage = [weak](const std::string& n) {
        if (auto self = std::static_pointer_cast<PXContactDetailVC>(weak.lock()))
            self->messageBtnClick(n);
    };
    std::string title;
    std::string value;
    bool call = false;
    bool message = false;
    if (isFromEnterpriseVC_) {
        if (p.row >= 0 && p.row < static_cast<long>(cellModelArray_.size())) {
            const auto& m = cellModelArray_[static_cast<std::size_t>(p.row)];
            title = m.title;
            value = m.content;
        }
        // The titles decide the controls, so they must be spelled as in the constructor. A mail
        // gets neither control, "长号" and "备用号" get both, "短号" and "固话" can only be called.
        call = title != "邮箱";
        message = title == "长号" || title == "备用号";
    } else if (p.row < static_cast<long>(model_->allPhones.size())) {
        title = "手机号";
        value = model_->allPhones[static_cast<std::size_t>(p.row)];
        call = message = true;
    } else {
        title = "邮箱";
        value = model_->email;
    }
    cell->contentLabel().setText(title);
    cell->contentDetailTextField().setText(value);
    // Both states are set each time, or a reused row would keep the controls of its former
    // content.
    cell->setCallShown(call);
    cell->setMessageShown(message);
    return cell;
}

std::optional<double> PXContactDetailVC::heightForRow(ui::TableView&, ui::IndexPath p)
{
    // The label rows of the company section are lower than the rows with a title above the value.
    return isFromEnterpriseVC_ && p.section == 1 ? 43.0 : 65.0;
}

std::optional<double> PXContactDetailVC::heightForHeaderInSection(ui::TableView&, long section)
{
    // The first section gets practically no header; the second is set off by a gap of 15 points.
    return section == 0 ? 0.01 : 15.0;
}
