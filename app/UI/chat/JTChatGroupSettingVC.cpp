// The group settings screen: a table of four sections under the member grid. Every server call
// and store write goes through the model; this screen shows its events (loading box, toasts, the
// error header, a new grid, the name row, the way back to the list).
#include "app/UI/chat/JTChatGroupSettingVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/internal/ChatSettingTable.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTTextFiledVC.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/Analytics.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

// One value for all three channels on the 0 to 255 scale; 102 is 40% white.
ui::Color grey(int v)
{
    return ui::Color::rgb(v, v, v);
}

}  // namespace

// Only constructs. The table and the event handler wait for viewDidLoad, because they need
// shared_from_this().
std::shared_ptr<JTChatGroupSettingVC> JTChatGroupSettingVC::create(
    std::shared_ptr<JTSessionInfo> session, JTChatGroupSettingBridge bridge)
{
    return std::make_shared<JTChatGroupSettingVC>(std::move(session), std::move(bridge));
}

JTChatGroupSettingVC::JTChatGroupSettingVC(
    std::shared_ptr<JTSessionInfo> session, JTChatGroupSettingBridge bridge)
    : model_(JTChatGroupSettingModel::create(std::move(session), std::move(bridge)))
{
}

void JTChatGroupSettingVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto self = std::static_pointer_cast<JTChatGroupSettingVC>(shared_from_this());
    tableView_ = chatsetting::makeTable(self, self);
    view()->addSubview(tableView_);

    // The screen owns the model and the model keeps this handler, so a strong pointer would tie
    // the two into a cycle. The handler is set before the model is asked for anything, so no event
    // is missed, and after the table is made, because handle() uses tableView_ without a null
    // check.
    std::weak_ptr<JTChatGroupSettingVC> weak = self;
    model_->setEventHandler([weak](const JTChatGroupSettingEvent& e) {
        if (auto s = weak.lock())
            s->handle(e);
    });
    model_->observeNameChanges();
    // A cached member list shows once its people are read (off main); the refresh replaces it.
    (void)model_->showCachedMembers();
    model_->refresh();
}

// The switch has no default case, so compilers that check enum switches can point out a Kind added
// later and not handled here.
void JTChatGroupSettingVC::handle(const JTChatGroupSettingEvent& e)
{
    using Kind = JTChatGroupSettingEvent::Kind;
    switch (e.kind) {
    case Kind::Loading:
        Alert::showLoadingView(view(), e.text);
        break;
    case Kind::Toast:
        toast(e.text);
        break;
    case Kind::ErrorHeader:
        showErrorHeader(e.text);
        break;
    case Kind::GridChanged:
        rebuildGrid();
        break;
    // The group picture is redone on this event only; GridChanged rebuilds the member grid and
    // leaves the picture alone.
    case Kind::Refreshed:
        makeNewGroupSessionAvatar();
        break;
    // Section 0, row 0 is the name row. Reloading it makes cellForRow read sessionName again, so
    // the session must hold the new name before this event is sent.
    case Kind::NameChanged:
        tableView_->reloadRows({ ui::IndexPath { 0, 0 } });
        break;
    // The loading box is taken down before the pop, while this screen is still the one showing.
    // Without a navigation controller only the box goes.
    case Kind::Left:
        Alert::dismissLoadingView();
        if (auto nav = navigationController())
            nav->popToRootViewController(true);
        break;
    case Kind::Cleared:
        if (auto d = delegate_.lock())
            d->sessionClear();
        break;
    }
}

void JTChatGroupSettingVC::toast(const std::string& text)
{
    Alert::showPopInfoWithTimeout(view(), text);
}

// Makes a whole new grid from the model's current room and people instead of updating the old one.
// The new grid starts outside edit mode, so isEditing_ is cleared with it; left true, it would
// keep the rows from reacting.
void JTChatGroupSettingVC::rebuildGrid()
{
    auto self = std::static_pointer_cast<JTChatGroupSettingVC>(shared_from_this());
    std::weak_ptr<JTChatGroupSettingModel> model = model_;
    // The grid holds the model only weakly through its removal callback. If the model is gone the
    // callback still answers with false, so the grid is not left waiting for a result.
    memberManagerView_ = JTMemberManagerView::create(
        model_->room(), std::static_pointer_cast<JTMemberManagerViewDelegate>(self),
        [model](const std::string& id, std::function<void(bool)> done) {
            if (auto m = model.lock())
                m->removeMember(id, std::move(done));
            else
                done(false);
        },
        model_->people());
    isEditing_ = false;
    tableView_->setTableHeaderView(memberManagerView_);
    tableView_->reloadData();
    // No scroll event is certain to follow a new header, so the visible part is filled in here at
    // once.
    showGridPart();
}

void JTChatGroupSettingVC::scrollViewDidScroll(ui::ScrollView&)
{
    showGridPart();
}

// Converts the table's visible range into the grid's own coordinates. The bounds' top is the
// scroll offset: with the grid at 0 and a table 500 high scrolled by 300, the call is
// showPart(300, 500). A table pulled down beyond its top gives a negative start. Scrolling can
// also happen before the first grid exists or while the error header stands in its place, hence
// the null check.
void JTChatGroupSettingVC::showGridPart()
{
    if (!memberManagerView_ || !tableView_)
        return;
    const ui::Rect shown = tableView_->bounds();
    memberManagerView_->showPart(shown.minY() - memberManagerView_->frame().minY(), shown.height());
}

// The maker is created on the first refresh and kept for later ones. It gets a callback instead of
// a fixed list, so the names are read from the room when it asks for them. A null member gives an
// empty name and so keeps its place in the list, while a model that is gone gives no names at all.
void JTChatGroupSettingVC::makeNewGroupSessionAvatar()
{
    if (!pictureMaker_) {
        std::weak_ptr<JTChatGroupSettingModel> model = model_;
        pictureMaker_ = GroupPictureMaker::create(model_->session()->sessionID, [model] {
            std::vector<std::string> names;
            if (auto m = model.lock()) {
                for (const auto& member : m->room()->roomMemberList)
                    names.push_back(member ? member->userName : std::string());
            }
            return names;
        });
    }
    pictureMaker_->make();
}

void JTChatGroupSettingVC::showErrorHeader(const std::string& text)
{
    const double width = ui::Screen::size().width;
    const double s = layout::layoutScaleFactor();
    errorView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 100 });
    errorView_->setBackgroundColor(ui::Color::white());
    // Centres the label in the 100-point header: at scale 1 it is 18 high and starts at (100 - 18)
    // / 2 = 41.
    auto label = std::make_shared<ui::Label>(ui::Rect { 0, (100 - 18 * s) / 2, width, 18 * s });
    label->setFont(ui::Font::system(15 * s));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(grey(102));
    label->setText(text);
    errorView_->addSubview(label);
    // Dropping the grid makes showGridPart and rightBtnPressed skip it. Edit mode ends too, since
    // no grid is left that could end it, and the rows below the error stay usable.
    memberManagerView_.reset();
    isEditing_ = false;
    tableView_->setTableHeaderView(errorView_);
}

// Table ----

long JTChatGroupSettingVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // The section numbers are shared with cellForRow and didSelectRow, so a new or moved section
    // has to change in all three.
    return section == 1 ? 2 : 1;
}

std::shared_ptr<ui::View> JTChatGroupSettingVC::viewForHeaderInSection(ui::TableView&, long)
{
    return chatsetting::sectionBand();
}

// Each call builds a fresh cell, so the red centred text of the last section or a switch cannot
// turn up in another row. Values are read from the session at that moment, which is why reloading
// a row is enough to update it.
std::shared_ptr<ui::TableViewCell> JTChatGroupSettingVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    const auto& session = model_->session();
    auto cell = std::make_shared<ui::TableViewCell>(
        p.section == 0 ? ui::TableViewCellStyle::Value1 : ui::TableViewCellStyle::Default,
        chatsetting::kCellIdentifier);
    cell->textLabel().setFont(ui::Font::system(16));
    cell->textLabel().setTextColor(ui::Color::white(0.4));
    switch (p.section) {
    case 0:
        cell->textLabel().setText("群聊名称");
        cell->detailTextLabel().setText(session->sessionName);
        cell->detailTextLabel().setFont(ui::Font::system(12));
        cell->detailTextLabel().setTextColor(ui::Color::white(0.6));
        break;
    case 1: {
        std::weak_ptr<JTChatGroupSettingVC> weak
            = std::static_pointer_cast<JTChatGroupSettingVC>(shared_from_this());
        // The row number has to agree with the tag that switchAction receives: 0 is the top
        // switch, 1 the silence switch. The closure holds the screen weakly, because the screen's
        // table keeps the cell.
        chatsetting::makeSwitchRow(*cell, p.row, p.row == 0 ? session->isTop : session->isSilence,
            true, [weak](int tag, bool on) {
                if (auto s = weak.lock())
                    s->switchAction(tag, on);
            });
        break;
    }
    case 2:
        cell->textLabel().setText("清空聊天记录");
        break;
    default:
        cell->textLabel().setText("删除并退出");
        cell->textLabel().setTextColor(ui::Color::rgb(255, 0, 0));
        cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
        break;
    }
    return cell;
}

std::optional<ui::IndexPath> JTChatGroupSettingVC::willSelectRow(ui::TableView&, ui::IndexPath path)
{
    // While members are being removed no row reacts.
    if (isEditing_)
        return std::nullopt;
    return path;
}

// Section 1 has no branch, because its rows act through their switches. The edit check is repeated
// here for a selection that arrives without passing willSelectRow.
void JTChatGroupSettingVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, true);
    if (isEditing_)
        return;
    if (p.section == 0)
        renameTapped();
    else if (p.section == 2)
        clearTapped();
    else if (p.section == 3)
        leaveTapped();
}

// Actions ----

void JTChatGroupSettingVC::switchAction(int tag, bool on)
{
    // Tag 0 is the top switch and any other tag counts as silence, so a third switch would need
    // its own branch. Only the silence change is reported to analytics.
    if (tag == 0) {
        model_->setTop(on);
        return;
    }
    device::Analytics::shared()->event("Session_Silence");
    model_->setSilence(on);
}

// The edit page starts with the present name and hands the new one straight to the model, not to
// this screen. The result of rename is dropped here; the row changes when the model sends
// NameChanged.
void JTChatGroupSettingVC::renameTapped()
{
    device::Analytics::shared()->event("Edit_GroupSessionName");
    auto nav = navigationController();
    if (!nav)
        return;
    std::weak_ptr<JTChatGroupSettingModel> model = model_;
    auto page = std::make_shared<JTTextFiledVC>("群聊名称", model_->session()->sessionName, 1,
        JTChatGroupSettingModel::kMaxNameLength, false, [model](const std::string& name) {
            if (auto m = model.lock())
                (void)m->rename(name);
        });
    nav->pushViewController(page, true);
}

void JTChatGroupSettingVC::clearTapped()
{
    confirmThen("清空聊天记录", &JTChatGroupSettingModel::clearHistory);
}

void JTChatGroupSettingVC::leaveTapped()
{
    confirmThen("删除并退出", &JTChatGroupSettingModel::leave);
}

// Shared by the two destructive rows. The model's method is passed as a member pointer and runs
// only from the confirmation's callback. The model is held weakly, so a question still open after
// the screen has gone does nothing when answered.
void JTChatGroupSettingVC::confirmThen(
    const std::string& destructiveTitle, void (JTChatGroupSettingModel::*action)())
{
    if (isEditing_)
        return;
    std::weak_ptr<JTChatGroupSettingModel> model = model_;
    chatsetting::confirmDestructive(view(), destructiveTitle, [model, action] {
        if (auto m = model.lock())
            ((*m).*action)();
    });
}

// The grid ----

void JTChatGroupSettingVC::showContacterDetail(const std::shared_ptr<JTContacter>& contacter)
{
    chatsetting::showContact(*this, contacter);
}

// Nothing opens when the model gives no limit. Otherwise the present members are looked up in the
// contacts store and handed to the picker as disabled, so they cannot be picked again.
void JTChatGroupSettingVC::addBuddyToGroup()
{
    auto limit = model_->addLimit();
    if (!limit)
        return;
    auto disabled = std::make_shared<JTContacterMap>();
    // Without a store the picker still opens, only with nobody disabled. Members the store does
    // not know are missing from the map as well.
    if (auto store = JTContactsDatabase::create()) {
        std::vector<std::string> ids;
        for (const auto& m : model_->room()->roomMemberList)
            if (m)
                ids.push_back(JTChatGroupSettingModel::contactIDOf(m->userName));
        for (const auto& c : store->getContactsWithIDs(ids))
            if (c)
                (*disabled)[c->contacterID] = c;
    }
    std::weak_ptr<JTChatGroupSettingVC> weak
        = std::static_pointer_cast<JTChatGroupSettingVC>(shared_from_this());
    auto picker = JTContactSelectorVC::createWithSelectedDic(std::make_shared<JTContacterMap>(),
        disabled, std::make_shared<JTContacterMap>(), *limit, false,
        [weak](std::optional<JTContacterMap> picked) {
            // The screen is locked first, because both the dismissal and the model are reached
            // through it.
            auto s = weak.lock();
            if (!s)
                return;
            // Closing comes before the look at the result, so a cancelled or empty choice closes
            // the picker too and then adds nobody.
            s->dismissViewController(true);
            if (!picked || picked->empty())
                return;
            std::vector<std::shared_ptr<JTContacter>> contacts;
            for (const auto& [id, c] : *picked)
                contacts.push_back(c);
            s->model_->addMembers(contacts);
        });
    presentViewController(std::make_shared<ui::NavigationController>(picker), true, nullptr);
}

// From here until editing ends, willSelectRow refuses every row and confirmThen does nothing. The
// "完成" title gives the user the button that leads to rightBtnPressed.
void JTChatGroupSettingVC::groupMemberEditBegin()
{
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::string("完成"));
    isEditing_ = true;
}

// Undoes groupMemberEditBegin when the end of editing is reported by the grid and not by the
// navigation bar's button.
void JTChatGroupSettingVC::groupMemberEditEnd()
{
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    isEditing_ = false;
}

// Clears the flag and restores the bar by itself, so the result does not depend on the grid
// reporting back through groupMemberEditEnd. The grid may be null, as after an error header.
void JTChatGroupSettingVC::rightBtnPressed()
{
    isEditing_ = false;
    if (memberManagerView_)
        memberManagerView_->groupMemberEditDone();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}
