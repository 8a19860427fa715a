/*
 * Browses the corp's departments within one screen: a bread crumb on top, the current department's
 * people in lettered sections, then its departments. refreshView reads the store on a background
 * queue and apply puts the answer on the table on the main thread, unless a newer refresh has
 * begun. Moving to another department pushes no screen; it changes the path, swaps in a new table
 * and refreshes. path_, deptIDPath_ and deptID_ describe the same place and must change together,
 * with deptID_ equal to the last id of deptIDPath_.
 */
#include "app/UI/contacts/JTContactsVC.h"

#include "app/UI/contacts/JTCommonCellWithAvatarAndName.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace contactsinternal;

std::shared_ptr<JTContactsVC> JTContactsVC::create(
    std::int64_t deptID, std::vector<std::string> path)
{
    auto screen = std::shared_ptr<JTContactsVC>(new JTContactsVC(deptID, std::move(path)));
    // The observer is added here because the constructor has no owning shared_ptr yet to take a
    // weak one from. A strong capture would keep the screen alive as long as it is registered, and
    // the destructor that removes it would not run.
    std::weak_ptr<ui::ViewController> weak = screen;
    foundation::NotificationCenter::defaultCenter().addObserver(
        screen.get(), kShouldUpdateNtf, [weak](const foundation::Notification&) {
            if (auto self = std::static_pointer_cast<JTContactsVC>(weak.lock()))
                self->refreshView();
        });
    return screen;
}

// The id path starts with the one department given, so `path` should hold exactly one name for the
// two paths to line up entry by entry.
JTContactsVC::JTContactsVC(std::int64_t deptID, std::vector<std::string> path)
    : deptID_(deptID)
    , path_(std::move(path))
    , deptIDPath_ { deptID }
{
    hidesBottomBarWhenPushed = false;
}

JTContactsVC::~JTContactsVC()
{
    // Matches the screen.get() under which create registered the observer.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

const std::shared_ptr<foundation::DispatchQueue>& JTContactsVC::dataQueue()
{
    // Made at the first refresh and then kept, since the order of loads holds only within one
    // queue.
    if (!dataQueue_)
        dataQueue_ = foundation::DispatchQueue::createConcurrent("data.queue");
    return dataQueue_;
}

// Set-up ------------------------------------------------------------------------------------

void JTContactsVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("通讯录", "nav_bar_back", std::nullopt, std::nullopt, std::nullopt);
    contactsTableView_ = makeTable();
    view()->addSubview(contactsTableView_);
}

// Each call builds a complete table with its own header and search bar, and searchBar_ then points
// to the newest. It needs shared_from_this, so it cannot be called from the constructor.
std::shared_ptr<ui::TableView> JTContactsVC::makeTable()
{
    const ui::Size screen = ui::Screen::size();
    // On a height of 667 the table gets 667 - 64 - 49 = 554; on 736 it gets 736 - 62 - 49 = 625.
    const double bars = screen.height == 736 ? 62 : 64;
    auto table = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars - 49 }, ui::TableViewStyle::Grouped);
    table->setBackgroundColor(rgb(235, 235, 235));
    table->sectionIndexColor = rgb(51, 51, 51);
    table->separatorStyle = ui::TableViewSeparatorStyle::None;
    table->rowHeight = 55;

    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 44 });
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, screen.width, 44 });
    searchBar_->setPlaceholder("搜索：联系人, 聊天记录");
    searchBar_->setBackgroundImage(ui::Image::named("searchbar_bg"));
    header->addSubview(searchBar_);
    table->setTableHeaderView(header);
    // Attached anew for every table, because the search bar is new as well.
    if (const auto& attach = JTOlderContactsHooks::installed().searchDisplay)
        searchDisplayController_ = attach(searchBar_, weak_from_this());

    table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    return table;
}

void JTContactsVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    refreshView();
}

// Loading -----------------------------------------------------------------------------------

void JTContactsVC::refreshView()
{
    // Each refresh takes a new number; apply compares it to tell the newest answer from older
    // ones.
    const long generation = ++generation_;
    // Copied, because deptID_ belongs to the main thread and may change before the task runs.
    const std::int64_t dept = deptID_;
    // Opened here: the store takes the signed-in user and corp on the main thread.
    std::shared_ptr<JTContactsDatabase> store = JTContactsDatabase::create();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Barrier tasks run one at a time in the order they were added, even on a concurrent queue.
    // The task holds the screen weakly, so a closed screen is not kept alive by a slow read.
    dataQueue()->asyncBarrier([weak, store, dept, generation] {
        Contacts people = store ? store->getLocalContactsWithDeptID(dept) : Contacts {};
        Departments depts = store ? store->getLocalDeptsWithDeptID(dept) : Departments {};
        // Built before `people` is moved into the main-queue task below.
        auto sections = buildContactSections(people);
        foundation::DispatchQueue::main()->async([weak, generation, people = std::move(people),
                                                     depts = std::move(depts),
                                                     sections = std::move(sections)]() mutable {
            if (auto self = std::static_pointer_cast<JTContactsVC>(weak.lock()))
                self->apply(generation, std::move(people), std::move(depts), std::move(sections));
        });
    });
}

void JTContactsVC::apply(long generation, Contacts people, Departments depts,
    ContactSections<std::shared_ptr<JTContacter>> sections)
{
    // Counts outdated answers too, so it goes up once for each load that reaches the screen.
    ++loadsApplied_;
    // If refresh 3 reads one department and a tap starts refresh 4 for the next, answer 3 finds
    // generation_ at 4 and is dropped; otherwise it would fill the new table with the old
    // department's people.
    if (generation != generation_)
        return;  // an older department's answer
    list4Contacter_ = std::move(people);
    list4Dept_ = std::move(depts);
    sections_ = std::move(sections);
    // The letters come first, in step with sections_.rows; the departments' key is added at the
    // end, and only when there are departments. The table methods rely on this order.
    keyList_ = sections_.keys;
    if (!list4Dept_.empty())
        keyList_.emplace_back(kDepartmentsKey);
    // A contact notice can cause a refresh before the view is loaded; the lists are then kept for
    // the table made later.
    if (contactsTableView_)
        contactsTableView_->reloadData();
}

// Moving between departments ------------------------------------------------------------------

void JTContactsVC::leaveCurrentTable()
{
    // The old table may still be on screen, so it is cut off from this object before the lists are
    // emptied; otherwise it could ask for rows that are gone.
    contactsTableView_->setDataSource({});
    contactsTableView_->setDelegate({});
    list4Contacter_.clear();
    list4Dept_.clear();
    sections_ = {};
    keyList_.clear();
}

void JTContactsVC::pushNextDept(const std::shared_ptr<JTDepartment>& dept)
{
    if (!dept || !contactsTableView_)
        return;
    // didSelectRow passes a reference into list4Dept_, which leaveCurrentTable empties. Whatever
    // is needed from `dept` must be read before that call.
    path_.push_back(dept->deptName);
    deptIDPath_.push_back(dept->deptID);
    deptID_ = dept->deptID;
    leaveCurrentTable();
    // Once contactsTableView_ is replaced, the view hierarchy keeps the old table. It stays below
    // the new one during the slide.
    std::weak_ptr<ui::View> oldTable = contactsTableView_;
    contactsTableView_ = makeTable();
    // Needs the new deptID_. The answer arrives later through the main queue, so the new table
    // starts out empty.
    refreshView();
    ui::PropertyAnimation slide;
    slide.property = ui::PropertyAnimation::Property::TranslationX;
    slide.from = ui::Screen::size().width;
    slide.to = 0;
    slide.duration = kSlideSeconds;
    contactsTableView_->addAnimation("push", slide);
    view()->addSubview(contactsTableView_);
    // The empty block moves nothing, as the slide is the animation added above; this call is here
    // for its completion, which takes the old table away.
    ui::View::animate(
        kSlideSeconds, [] {},
        [oldTable](bool) {
            if (auto old = oldTable.lock())
                old->removeFromSuperview();
        });
}

void JTContactsVC::popDept()
{
    // The first department cannot be left this way, so deptIDPath_.back() below still has an entry
    // to give.
    if (path_.size() <= 1 || !contactsTableView_)
        return;
    path_.pop_back();
    deptIDPath_.pop_back();
    deptID_ = deptIDPath_.back();
    leaveCurrentTable();
    // A strong pointer, unlike in pushNextDept: the old table is still needed as the place to
    // insert the new one.
    auto oldTable = contactsTableView_;
    contactsTableView_ = makeTable();
    refreshView();
    view()->insertSubviewBelow(contactsTableView_, oldTable.get());
    oldTable->removeFromSuperview();
    ui::PropertyAnimation slide;
    slide.property = ui::PropertyAnimation::Property::TranslationX;
    slide.from = -ui::Screen::size().width;
    slide.to = 0;
    slide.duration = kSlideSeconds;
    // The slide is put on the whole view and not on the table, since the old table has already
    // been removed.
    view()->addAnimation("pop", slide);
}

void JTContactsVC::popToIndex(long index)
{
    // The last entry is the current department, so choosing it does nothing. With the path A, B,
    // C, D and index 1, C is erased, leaving A, B, D; popDept then drops D and shows B.
    const long last = static_cast<long>(path_.size()) - 1;
    if (last <= 0 || index < 0 || index >= last)
        return;
    // Keep 0..index and the last entry, so one step up lands on `index` with one slide.
    path_.erase(path_.begin() + index + 1, path_.end() - 1);
    deptIDPath_.erase(deptIDPath_.begin() + index + 1, deptIDPath_.end() - 1);
    popDept();
}

void JTContactsVC::leftBtnPressed()
{
    // The back button first climbs the departments one at a time and leaves the screen only from
    // the first one.
    if (path_.size() > 1) {
        popDept();
        return;
    }
    if (auto nav = navigationController())
        (void)nav->popViewController(true);
}

// Table ---------------------------------------------------------------------------------------

long JTContactsVC::numberOfSections(ui::TableView&)
{
    // One more than the keys: section 0 has no rows and no key, and its header carries the bread
    // crumb.
    return static_cast<long>(keyList_.size()) + 1;
}

long JTContactsVC::numberOfRowsInSection(ui::TableView&, long section)
{
    if (section == 0)
        return 0;
    // Section n belongs to keyList_[n - 1]. With the letters A and C and some departments there
    // are sections 0 to 3; section 3 gives index 2, which is past the two letter sections and so
    // means the departments.
    const auto index = static_cast<std::size_t>(section - 1);
    if (index < sections_.rows.size())
        return static_cast<long>(sections_.rows[index].size());
    return static_cast<long>(list4Dept_.size());
}

std::shared_ptr<ui::TableViewCell> JTContactsVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto index = static_cast<std::size_t>(path.section - 1);
    const auto row = static_cast<std::size_t>(path.row);
    if (index < sections_.rows.size()) {
        const auto& people = sections_.rows[index];
        // The last row of a section gets no line below it.
        const bool hasLine = row + 1 < people.size();
        if (auto cell = std::dynamic_pointer_cast<JTContactsTableViewCell>(
                table.dequeueReusableCell(kContacterCellID))) {
            cell->reusedWithContacter(people[row], hasLine);
            return cell;
        }
        return std::make_shared<JTContactsTableViewCell>(
            people[row], ui::TableViewCellStyle::Default, kContacterCellID, hasLine);
    }
    auto cell = std::dynamic_pointer_cast<JTCommonCellWithAvatarAndName>(
        table.dequeueReusableCell(kDepartmentCellID));
    if (!cell)
        cell = std::make_shared<JTCommonCellWithAvatarAndName>(
            ui::TableViewCellStyle::Default, kDepartmentCellID);
    cell->setName(list4Dept_.at(row)->deptName);
    cell->setAvatar(ui::Image::named("music_icon"));
    return cell;
}

std::vector<std::string> JTContactsVC::sectionIndexTitles(ui::TableView&)
{
    // Section 0 has no title, so title i belongs to section i + 1.
    return keyList_;
}

std::optional<double> JTContactsVC::heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 40.0 : 20.0;
}

std::shared_ptr<ui::View> JTContactsVC::viewForHeaderInSection(ui::TableView&, long section)
{
    const double w = ui::Screen::size().width;
    if (section == 0) {
        // Made anew whenever the table asks for it, so it shows the path as it is at that moment.
        breadCrumbNavBar_ = JTBreadCrumbNavigation::create({ 0, 0, w, 40 }, path_,
            std::dynamic_pointer_cast<JTBreadCrumbNavigationDelegate>(shared_from_this()));
        return breadCrumbNavBar_;
    }
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 20 });
    header->setBackgroundColor(rgb(239, 239, 244));
    header->addSubview(makeLabel({ 20, 3, w, 14 }, 11, rgb(102, 102, 102),
        keyList_.at(static_cast<std::size_t>(section - 1))));
    return header;
}

void JTContactsVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    const auto index = static_cast<std::size_t>(path.section - 1);
    const auto row = static_cast<std::size_t>(path.row);
    if (index < sections_.rows.size()) {
        if (auto nav = navigationController())
            nav->pushViewController(
                std::make_shared<JTContactsDetailVC>(sections_.rows[index].at(row)), true);
        table.deselectRow(path, true);
        return;
    }
    // The row is not deselected, because its table is about to be replaced.
    pushNextDept(list4Dept_.at(row));
}
