// The one-to-one settings screen: a header with the peer and the add button, then two sections
// (pin and silence, clear). Server calls and store writes go through the model.
#include "app/UI/chat/JTChatSettingVC.h"

#include "app/UI/chat/internal/ChatSettingTable.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

ui::Color grey(int v)
{
    return ui::Color::rgb(v, v, v);
}

}  // namespace

// The screen has to be owned by a shared_ptr, because viewDidLoad and the tap handlers call
// shared_from_this.
std::shared_ptr<JTChatSettingVC> JTChatSettingVC::create(
    std::shared_ptr<JTSessionInfo> session, JTChatSettingBridge bridge)
{
    return std::make_shared<JTChatSettingVC>(std::move(session), std::move(bridge));
}

// `session` must not be null: the body reads it through the model at once.
JTChatSettingVC::JTChatSettingVC(std::shared_ptr<JTSessionInfo> session, JTChatSettingBridge bridge)
    : model_(JTChatSettingModel::create(std::move(session), std::move(bridge)))
{
    // Read through the model because the parameter has already been moved from. clearTapped later
    // sets the flag to true.
    isClear_ = model_->session()->isClear;
}

// The order matters: the peer is looked up before makeHeader runs, since the header takes its
// avatar and name from `peer_` and is built only once here.
void JTChatSettingVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // With no contact id or no contacts store `peer_` stays null, and the header falls back to a
    // placeholder avatar and an empty name.
    if (auto store = JTContactsDatabase::create(); store && !model_->session()->contacterID.empty())
        peer_ = store->getLocalContacterWithContactID(model_->session()->contacterID);

    auto self = std::static_pointer_cast<JTChatSettingVC>(shared_from_this());
    tableView_ = chatsetting::makeTable(self, self);
    tableView_->setTableHeaderView(makeHeader());
    view()->addSubview(tableView_);

    // The controller owns the model and the model keeps this handler, so a strong capture would be
    // a cycle that keeps both alive. A message that arrives after the screen is gone is dropped.
    std::weak_ptr<JTChatSettingVC> weak = self;
    model_->setMessageHandler([weak](const std::string& text, bool loading) {
        auto s = weak.lock();
        if (!s)
            return;
        if (loading)
            Alert::showLoadingView(s->view(), text);
        else
            Alert::showPopInfoWithTimeout(s->view(), text);
    });
}

std::shared_ptr<ui::View> JTChatSettingVC::makeHeader()
{
    // The peer button spans 10 to 65 of the 70 points. Its right edge is at 15 + 40 = 55, which
    // leaves 25 points before the add button at 80.
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, ui::Screen::size().width, 70 });
    header->setBackgroundColor(ui::Color::white());
    std::weak_ptr<JTChatSettingVC> weak
        = std::static_pointer_cast<JTChatSettingVC>(shared_from_this());

    auto peerButton = std::make_shared<ui::Button>(ui::Rect { 15, 10, 40, 55 });
    auto avatar = peer_ ? JTAvatarImageView::createWithContacter({ 0, 0, 40, 40 }, peer_)
                        : JTAvatarImageView::createWithName({ 0, 0, 40, 40 }, "未知");
    // The avatar and the name lie on top of the button; with their own touch handling off, taps on
    // them count as taps on the button.
    avatar->setUserInteractionEnabled(false);
    peerButton->addSubview(avatar);
    // The name under the avatar; a label of its own, a little taller than the button's 10-point
    // strip below the avatar so its glyphs are not cut.
    auto name = std::make_shared<ui::Label>(ui::Rect { -5, 43, 50, 13 });
    name->setText(peer_ ? peer_->name : std::string());
    name->setFont(ui::Font::system(10));
    name->setTextColor(grey(102));
    name->setTextAlignment(ui::TextAlignment::Center);
    name->setUserInteractionEnabled(false);
    peerButton->addSubview(name);
    // Held weakly because the button sits in this controller's own view tree; a strong capture
    // would keep the screen alive after it closes.
    peerButton->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->peerTapped();
        },
        ui::ControlEvent::TouchUpInside);
    header->addSubview(peerButton);

    auto addButton = std::make_shared<ui::Button>(ui::Rect { 80, 10, 40, 40 });
    addButton->setBackgroundImage(ui::Image::named("group_add"));
    addButton->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->addTapped();
        },
        ui::ControlEvent::TouchUpInside);
    header->addSubview(addButton);
    return header;
}

// Section 0 holds the pin and silence rows, the other one the single clear row. cellForRow and
// didSelectRow rely on the same split.
long JTChatSettingVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 0 ? 2 : 1;
}

std::shared_ptr<ui::View> JTChatSettingVC::viewForHeaderInSection(ui::TableView&, long)
{
    return chatsetting::sectionBand();
}

// Builds a new cell on every call instead of reusing one, so a switch always starts from the
// session's present values and no old handler lingers in it.
std::shared_ptr<ui::TableViewCell> JTChatSettingVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    auto cell = std::make_shared<ui::TableViewCell>(
        ui::TableViewCellStyle::Default, chatsetting::kCellIdentifier);
    cell->textLabel().setTextColor(grey(102));
    if (p.section == 1) {
        cell->textLabel().setText("清空聊天记录");
        return cell;
    }
    // The row number is handed on with the switch: row 0 shows isTop, row 1 isSilence, and
    // switchAction reads tag 0 as pin. Reordering the rows means changing both places.
    const auto& session = model_->session();
    std::weak_ptr<JTChatSettingVC> weak
        = std::static_pointer_cast<JTChatSettingVC>(shared_from_this());
    // Only the pin row has a line under it: the section ends after the silence row.
    chatsetting::makeSwitchRow(*cell, p.row, p.row == 0 ? session->isTop : session->isSilence,
        p.row == 0, [weak](int tag, bool on) {
            if (auto s = weak.lock())
                s->switchAction(tag, on);
        });
    return cell;
}

// Only the clear row reacts to a tap. The rows of section 0 just lose their highlight, as they act
// through their switches.
void JTChatSettingVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, true);
    if (p.section == 1)
        clearTapped();
}

// Tag 0 pins or unpins; any other tag is taken as silence. The analytics event is sent for
// switching silence on as well as off, and not for pinning.
void JTChatSettingVC::switchAction(int tag, bool on)
{
    if (tag == 0) {
        model_->setTop(on);
        return;
    }
    device::Analytics::shared()->event("Session_Silence");
    model_->setSilence(on);
}

// Nothing is cleared until the user confirms. The block may run after the screen has closed, in
// which case it does nothing.
void JTChatSettingVC::clearTapped()
{
    std::weak_ptr<JTChatSettingVC> weak
        = std::static_pointer_cast<JTChatSettingVC>(shared_from_this());
    chatsetting::confirmDestructive(view(), "清空聊天记录", [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        // The delegate hears of the clearing last, after the model has been told to clear and the
        // flag is set. It is held weakly, so it may be gone by then.
        s->model_->clearHistory();
        s->isClear_ = true;
        if (auto d = s->delegate_.lock())
            d->sessionClear();
    });
}

void JTChatSettingVC::peerTapped()
{
    chatsetting::showContact(*this, peer_);
}

// Opens the contact picker with three maps keyed by contact id: `selected` starts empty,
// `essential` holds the peer and `disabled` the user. The picked contacts go to
// createGroupSession.
void JTChatSettingVC::addTapped()
{
    auto selected = std::make_shared<JTContacterMap>();
    auto disabled = std::make_shared<JTContacterMap>();
    auto essential = std::make_shared<JTContacterMap>();
    const auto uid = JTUserInfoManager::shareInstance()->getUID();
    // In a chat with oneself the peer is left out, so the same id does not end up in both
    // `essential` and `disabled`.
    if (peer_ && peer_->contacterID != uid)
        (*essential)[peer_->contacterID] = peer_;
    // Without a store or a record of the user, `disabled` stays empty and the picker still opens.
    if (auto store = JTContactsDatabase::create())
        if (auto me = store->getLocalContacterWithContactID(uid))
            (*disabled)[uid] = me;
    std::weak_ptr<JTChatSettingVC> weak
        = std::static_pointer_cast<JTChatSettingVC>(shared_from_this());
    auto picker = JTContactSelectorVC::createWithSelectedDic(selected, disabled,
        essential->empty() ? nullptr : essential, JTChatSettingModel::kPickLimit, false,
        [weak](std::optional<JTContacterMap> picked) {
            auto s = weak.lock();
            if (!s)
                return;
            // A missing result and an empty one both leave this list empty: the picker is
            // dismissed and no group is created.
            std::vector<std::shared_ptr<JTContacter>> contacts;
            if (picked)
                for (const auto& [id, c] : *picked)
                    contacts.push_back(c);
            // The group is created only once the picker has been dismissed, so the model's loading
            // and result messages appear on a visible view. `contacts` is captured by value
            // because this block outlives the callback, and the screen is locked again for the
            // same reason.
            s->dismissViewController(true, [weak, contacts] {
                if (auto s2 = weak.lock(); s2 && !contacts.empty())
                    s2->createGroupSession(contacts);
            });
        });
    presentViewController(std::make_shared<ui::NavigationController>(picker), true, nullptr);
}

// Messages the model raises along the way come back through the handler set in viewDidLoad.
void JTChatSettingVC::createGroupSession(const std::vector<std::shared_ptr<JTContacter>>& contacts)
{
    model_->createGroupSession(contacts);
}
