/*
 * Shows the corp's address book: a fixed top section with the root department, if there is one,
 * and the group chats, then lettered sections of people. Data flows one way: readStore fills the
 * department fields and the people list, contactsTableViewReloadData groups that list on a
 * background queue, and the main thread installs the result in sections_, from which the table
 * draws its people. Each appearance starts this from the local store, while system contact notices
 * first download the corp's contacts. A flag shared by all pages keeps notice-driven downloads
 * from overlapping. The side drawer, search display, invite and group chat screens come from
 * JTOlderContactsHooks, and an unset hook leaves its action without effect.
 */
#include "app/UI/contacts/JTContactsMainVC.h"

#include "app/UI/contacts/JTCommonCellWithAvatarAndName.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTContactsVC.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

namespace {

// Main thread only, like the pages that read and set it.
bool refreshing = false;

constexpr const char* kGroupsRowID = "groupsCellIdentifier";
constexpr const char* kRootDeptRowID = "rootDeptCellIdentifier";

}  // namespace

// Tells of refreshes begun by reloadData on any page, since the flag belongs to the file and not
// to an instance. Downloads from getCorpContactsOnline do not raise it.
bool JTContactsMainVC::isRefreshing()
{
    return refreshing;
}

// The observers are added here and not in the constructor because a weak pointer to the page
// exists only once a shared_ptr owns it. They hold it weakly, so being registered does not keep
// the page alive.
std::shared_ptr<JTContactsMainVC> JTContactsMainVC::create()
{
    auto page = std::shared_ptr<JTContactsMainVC>(new JTContactsMainVC());
    std::weak_ptr<ui::ViewController> weak = page;
    auto onNotice = [weak](const foundation::Notification&) {
        if (auto self = std::static_pointer_cast<JTContactsMainVC>(weak.lock()))
            self->reloadData();
    };
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(page.get(), kSystemContactNtf, onNotice);
    center.addObserver(page.get(), kSystemContactUserNtf, onNotice);
    return page;
}

JTContactsMainVC::JTContactsMainVC()
    : dataQueue_(foundation::DispatchQueue::createConcurrent("data.queue"))
{
    hidesBottomBarWhenPushed = false;
}

// The observers were registered under the page's raw address, so they must go before that address
// can belong to another object.
JTContactsMainVC::~JTContactsMainVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Set-up ------------------------------------------------------------------------------------

void JTContactsMainVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("通讯录", "nav_bar_logo", std::nullopt, std::nullopt, std::nullopt);
    const ui::Size screen = ui::Screen::size();
    // On a 667-point screen the table is 667 - 64 - 49 = 554 points high, and on a 736-point one
    // 736 - 62 - 49 = 625.
    const double bars = screen.height == 736 ? 62 : 64;
    contactsTableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars - 49 }, ui::TableViewStyle::Grouped);
    contactsTableView_->setBackgroundColor(rgb(235, 235, 235));
    contactsTableView_->sectionIndexColor = rgb(51, 51, 51);
    contactsTableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    contactsTableView_->rowHeight = 55;
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, screen.width, 44 });
    searchBar_->setPlaceholder("搜索：联系人, 聊天记录, 事儿");
    searchBar_->setBackgroundImage(ui::Image::named("searchbar_bg"));
    contactsTableView_->setTableHeaderView(searchBar_);
    if (const auto& attach = JTOlderContactsHooks::installed().searchDisplay)
        searchDisplayController_ = attach(searchBar_, weak_from_this());
    // The data source and delegate interfaces are not bases of ViewController, so getting to them
    // from shared_from_this() takes a dynamic cast across the class. The page must already be
    // owned by a shared_ptr, which create() sees to.
    contactsTableView_->setDataSource(
        std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    contactsTableView_->setDelegate(
        std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(contactsTableView_);
}

// Reading the store again on each appearance picks up changes made while another screen was in
// front. It starts no download.
void JTContactsMainVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    refreshView();
}

// The add button is offered only when the corp has no departments. This runs after each installed
// build, so a switch to a corp with departments also takes away a button set earlier.
void JTContactsMainVC::refreshNavBar()
{
    if (hasDept_) {
        navigationItem().rightBarButtonItem = nullptr;
        navigationItemChanged();
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    setCustomImageButton(
        [weak] {
            if (auto self = std::static_pointer_cast<JTContactsMainVC>(weak.lock()))
                self->rightBtnPressed();
        },
        "contact_add", std::nullopt, false);
}

void JTContactsMainVC::leftBtnPressed()
{
    if (const auto& toggle = JTOlderContactsHooks::installed().toggleSideDrawer)
        toggle();
}

// The event is counted even if no page follows: the hook may be unset or return null, or the page
// may stand outside a navigation controller.
void JTContactsMainVC::rightBtnPressed()
{
    device::Analytics::shared()->event("Contact_Add_Member");
    const auto& invite = JTOlderContactsHooks::installed().inviteFriendVC;
    auto nav = navigationController();
    if (!invite || !nav)
        return;
    if (auto page = invite())
        nav->pushViewController(page, true);
}

// Refreshing --------------------------------------------------------------------------------

void JTContactsMainVC::readStore()
{
    const std::string corp = currentCorpID();
    hasDept_ = JTPlatformManager::hasDeptWithCorpID(corp);
    rootDept_ = hasDept_ ? JTPlatformManager::getRootDeptWithCorpID(corp) : nullptr;
    auto store = JTContactsDatabase::create();
    // A store that cannot be created gives an empty list, not the previous one. The rows on screen
    // change only when the next build is installed.
    favoriteContactsArray_ = store ? store->getAllLocalContacter() : Contacts {};
}

void JTContactsMainVC::refreshView()
{
    readStore();
    contactsTableViewReloadData();
}

// Each call takes a new number, and only the build with the latest one is installed. If builds 5
// and 6 are both under way, 5 comes back to find generation_ at 6 and is dropped, so an older list
// cannot replace a newer one.
void JTContactsMainVC::contactsTableViewReloadData()
{
    const long generation = ++generation_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The block works on its own copy of the list, so readStore may replace the member meanwhile.
    // As barriers, the blocks run one at a time in the order they were submitted, although the
    // queue is concurrent.
    dataQueue_->asyncBarrier([weak, generation, people = favoriteContactsArray_] {
        auto sections = buildContactSections(people);
        // Without mutable the captured sections would be const, and the move into sections_ below
        // would become a copy.
        foundation::DispatchQueue::main()->async(
            [weak, generation, sections = std::move(sections)]() mutable {
                auto self = std::static_pointer_cast<JTContactsMainVC>(weak.lock());
                if (!self)
                    return;
                // Counted before the check, so this includes builds that are then dropped.
                ++self->buildsApplied_;
                if (generation != self->generation_)
                    return;  // a newer build is on its way
                // Sections are replaced and the table reloaded in one main-thread step, which
                // keeps the counts it asks for in line with the rows. The table is still null if a
                // notice arrives between create() and viewDidLoad.
                self->sections_ = std::move(sections);
                self->refreshNavBar();
                if (self->contactsTableView_)
                    self->contactsTableView_->reloadData();
            });
    });
}

// A notice that arrives during a refresh is dropped, not queued, so two in quick succession cause
// one download.
void JTContactsMainVC::reloadData()
{
    if (refreshing)
        return;
    refreshing = true;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Completions come on the main queue: nothing waits for the download. The page may be gone
    // by then; the refresh still ends, so the next notice can start one.
    auto finish = [weak](bool succeeded) {
        // After a failure the store is not read again; the list already held is grouped anew.
        if (auto self = std::static_pointer_cast<JTContactsMainVC>(weak.lock())) {
            if (succeeded)
                self->readStore();
            self->contactsTableViewReloadData();
        }
        // Posted while the flag is still up, so a call to reloadData made during the post returns
        // at once and cannot start a loop of refreshes.
        foundation::NotificationCenter::defaultCenter().post(kShouldUpdateNtf);
        refreshing = false;
    };
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        currentCorpID(), [finish] { finish(true); }, [finish](const JTError&) { finish(false); });
}

// A download with a loading view, apart from the notice-driven one: it neither checks nor sets the
// refreshing flag and posts no kShouldUpdateNtf. A failure leaves the table as it was. Both
// outcomes dismiss the loading view, even if the page has gone, or it would stay up.
void JTContactsMainVC::getCorpContactsOnline()
{
    Alert::showLoadingView(view(), "");
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        currentCorpID(),
        [weak] {
            if (auto self = std::static_pointer_cast<JTContactsMainVC>(weak.lock())) {
                self->readStore();
                self->contactsTableViewReloadData();
            }
            Alert::dismissLoadingView();
        },
        [](const JTError&) { Alert::dismissLoadingView(); });
}

// Table ---------------------------------------------------------------------------------------

long JTContactsMainVC::numberOfSections(ui::TableView&)
{
    // The extra one is the fixed top section, so table section n shows entry n - 1 of sections_.
    // With no people the table still has that one section.
    return static_cast<long>(sections_.keys.size()) + 1;
}

long JTContactsMainVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (section == 0)
        return hasDept_ ? 2 : 1;
    return static_cast<long>(sections_.rows.at(static_cast<std::size_t>(section - 1)).size());
}

// With departments, row 0 is the root department and row 1 the group chats; without them the group
// chats move up to row 0. This must agree with the row count given for section 0.
bool JTContactsMainVC::isGroupRow(ui::IndexPath path) const
{
    return path.section == 0 && path.row == (hasDept_ ? 1 : 0);
}

std::shared_ptr<ui::TableViewCell> JTContactsMainVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    if (path.section > 0) {
        const auto& people = sections_.rows.at(static_cast<std::size_t>(path.section - 1));
        const auto row = static_cast<std::size_t>(path.row);
        // The last person of a section gets no line below: of three rows, 0 and 1 have one and 2
        // does not.
        const bool hasLine = row + 1 < people.size();
        // The cast gives null both when no cell is waiting and when the cell is of another class;
        // either way a new one is made below.
        if (auto cell = std::dynamic_pointer_cast<JTContactsTableViewCell>(
                table.dequeueReusableCell(kContacterCellID))) {
            cell->reusedWithContacter(people.at(row), hasLine);
            return cell;
        }
        return std::make_shared<JTContactsTableViewCell>(
            people.at(row), ui::TableViewCellStyle::Default, kContacterCellID, hasLine);
    }
    if (isGroupRow(path)) {
        auto cell
            = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kGroupsRowID);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        auto icon = std::make_shared<ui::ImageView>(ui::Rect { 20, 10, 35, 35 });
        icon->setImage(ui::Image::named("contact_icon_group"));
        cell->contentView().addSubview(icon);
        cell->contentView().addSubview(
            makeLabel({ 75, 18, 280, 19 }, 15, rgb(51, 51, 51), "我的群聊"));
        return cell;
    }
    auto cell = std::make_shared<JTCommonCellWithAvatarAndName>(
        ui::TableViewCellStyle::Default, kRootDeptRowID);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->setAvatar(ui::Image::named("music_icon"));
    // The department may be null even when hasDept_ is set; the row then stays with a blank name.
    cell->setName(rootDept_ ? rootDept_->deptName : "");
    return cell;
}

std::vector<std::string> JTContactsMainVC::sectionIndexTitles(ui::TableView&)
{
    return sections_.keys;
}

// The 20 points must match the height of the view built in viewForHeaderInSection; the top section
// has neither height nor view.
std::optional<double> JTContactsMainVC::heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 0.0 : 20.0;
}

std::shared_ptr<ui::View> JTContactsMainVC::viewForHeaderInSection(ui::TableView&, long section)
{
    if (section == 0)
        return nullptr;
    const double w = ui::Screen::size().width;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 20 });
    header->setBackgroundColor(rgb(239, 239, 244));
    header->addSubview(makeLabel({ 20, 3, w, 14 }, 11, rgb(102, 102, 102),
        sections_.keys.at(static_cast<std::size_t>(section - 1))));
    return header;
}

// A person's row is counted and deselected even without a navigation controller. The top rows have
// no selection style and return without deselecting.
void JTContactsMainVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    auto nav = navigationController();
    if (path.section > 0) {
        device::Analytics::shared()->event("Check_ContacterInfo");
        const auto& person = sections_.rows.at(static_cast<std::size_t>(path.section - 1))
                                 .at(static_cast<std::size_t>(path.row));
        if (nav)
            nav->pushViewController(std::make_shared<JTContactsDetailVC>(person), true);
        table.deselectRow(path, true);
        return;
    }
    if (!nav)
        return;
    if (isGroupRow(path)) {
        if (const auto& groups = JTOlderContactsHooks::installed().groupChatsVC) {
            if (auto page = groups())
                nav->pushViewController(page, true);
        }
        return;
    }
    // Without a loaded root department there is no ID to open, so the tap does nothing.
    if (rootDept_)
        nav->pushViewController(
            JTContactsVC::create(rootDept_->deptID, { rootDept_->deptName }), true);
}
