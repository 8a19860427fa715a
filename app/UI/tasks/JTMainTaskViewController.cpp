// The task list screen: three tables over one model, a segmented bar and a paged view.
// Workload: a corp's tasks (hundreds to a few thousand), reloaded whole on a pull and changed
// one task at a time by notices, stars and the create panel.
//
// Call order: the model changes on main only, and the tables are told right after each change
// (applyChanges). Loads run on the screen's own load queue, so a live update never interleaves
// with a full reload, and land on main whole. Store writes (read marks, removals) go through
// the same queue; nothing here touches the store or waits on main.
#include "app/UI/tasks/JTMainTaskViewController.h"

#include "app/Categories/StringTests.h"
#include "app/Categories/ui/NSUtilSaving.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskListSegmentBar.h"
#include "app/UI/tasks/logic/JTTaskLiveUpdate.h"
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBarController.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kTag = "TaskList";
constexpr unsigned kOngoing = JTTaskInfo::kListOngoing;
constexpr unsigned kStarred = JTTaskInfo::kListStarred;
constexpr unsigned kArchived = JTTaskInfo::kListArchived;
const ui::Color kListBackground = ui::Color::rgb(235, 235, 235);
// A row of a one-line name and one entry line: rows not measured yet take it, so a table of
// thousands of tasks asks for the heights of the rows on screen only.
constexpr double kEstimatedRowHeight = 115;

// The static is built on first use, so hooks can be installed before a list screen exists.
// Installing replaces the whole set, and a hook left out becomes empty.
JTTaskDrawerHooks& drawerHooks()
{
    static JTTaskDrawerHooks hooks;
    return hooks;
}

// Pages run ongoing 0, starred 1, archived 2; a page outside that range counts as ongoing.
// pageOfType is the inverse and also gives the index into rowHeights_.
unsigned typeOfPage(long page)
{
    return page == 1 ? kStarred : page == 2 ? kArchived : kOngoing;
}

long pageOfType(unsigned type)
{
    return type == kStarred ? 1 : type == kArchived ? 2 : 0;
}

// The parse result is ignored on purpose of the default: text that does not start with a number,
// or one too large for 64 bits, leaves 0, while trailing text is skipped, so "12+" gives 12.
std::int64_t integerOf(const std::string& text)
{
    std::int64_t value = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void event(const char* name)
{
    device::Analytics::shared()->event(name);
}

foundation::Value statusArray(const JTTaskLogic::Statuses& statuses)
{
    foundation::Array out;
    for (const auto& s : statuses)
        out.push_back(foundation::Value(s));
    return foundation::Value(std::move(out));
}

}  // namespace

void JTTaskDrawerHooks::install(JTTaskDrawerHooks hooks)
{
    drawerHooks() = std::move(hooks);
}

const JTTaskDrawerHooks& JTTaskDrawerHooks::installed()
{
    return drawerHooks();
}

// Life ----

std::shared_ptr<JTMainTaskViewController> JTMainTaskViewController::create()
{
    auto vc = std::make_shared<JTMainTaskViewController>();
    // Observing needs weak pointers to the screen, which do not exist until make_shared has
    // returned; that is why the constructor does not do it.
    vc->observe();
    return vc;
}

JTMainTaskViewController::JTMainTaskViewController()
    : loadQueue_(JTTaskLoadQueue::create())
{
    hidesBottomBarWhenPushed = false;
}

JTMainTaskViewController::~JTMainTaskViewController()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Valid only while a shared_ptr owns the screen, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<JTMainTaskViewController> JTMainTaskViewController::self()
{
    return std::static_pointer_cast<JTMainTaskViewController>(shared_from_this());
}

// Identifies whose tasks are shown. Loads capture it when they start and compare it when they
// land, so results for an earlier user or corp are not mixed into the present list. It is empty
// when there is no current user provider.
JTMainTaskViewController::Owner JTMainTaskViewController::currentOwner()
{
    auto provider = JTCurrentUserProvider::current();
    if (!provider)
        return {};
    return { provider->userID(), provider->corpID() };
}

std::size_t JTMainTaskViewController::pendingLoads() const
{
    return loadQueue_->pendingCount();
}

// Building the screen ----

void JTMainTaskViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(kListBackground);
    initNavigationBar(kTitle, std::string("nav_bar_logo"), std::string("nav-bar_add"), std::nullopt,
        std::nullopt);

    const double width = view()->bounds().width();
    typeSegment_ = std::make_shared<TaskListSegmentBar>(
        std::vector<std::string> { "进行中", "加星标", "已归档" },
        ui::Rect { 0, 0, width, kSegmentHeight });
    typeSegment_->setSelectedSegmentIndex(0);
    std::weak_ptr<JTMainTaskViewController> weak = self();
    typeSegment_->addAction(
        [weak](ui::Control& c) {
            if (auto vc = weak.lock())
                vc->segmemtDidChange(static_cast<ui::SegmentedControl&>(c).selectedSegmentIndex());
        },
        ui::ControlEvent::ValueChanged);

    // Behind the pages, so an empty (clear) table shows it.
    blankView_ = std::make_shared<ui::ImageView>();
    blankView_->setImage(ui::Image::named("blank_nothing"));
    view()->addSubview(blankView_);

    mainView_ = std::make_shared<ui::ScrollView>();
    mainView_->showsHorizontalScrollIndicator = false;
    mainView_->showsVerticalScrollIndicator = false;
    mainView_->setBackgroundColor(ui::Color::clear());
    mainView_->pagingEnabled = true;
    // The pager and the three tables share this one delegate, so the scroll callbacks have to
    // check which view is calling.
    mainView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    // The pager's pan waits for the drawer's pan to fail, so one swipe does not both open the
    // drawer and turn the page. Without a hook or a gesture the pager is left as it is.
    if (const auto& pan = drawerHooks().screenPanGesture) {
        if (auto drawerPan = pan())
            mainView_->panGestureRecognizer()->requireGestureRecognizerToFail(drawerPan);
    }
    view()->addSubview(mainView_);
    view()->addSubview(typeSegment_);

    segmentLine_ = std::make_shared<ui::View>();
    segmentLine_->setBackgroundColor(ui::Color::rgb(217, 217, 217, 0.5));
    view()->addSubview(segmentLine_);

    // The order matters: buildTables puts the tables into mainView_, layoutPages gives them their
    // width, and a load started by the refresh reads that width to measure the names.
    buildTables();
    layoutPages();
    changeTaskType(kOngoing);
    refresh4Normal_->beginRefreshing(true);
}

void JTMainTaskViewController::buildTables()
{
    std::weak_ptr<JTMainTaskViewController> weak = self();
    // Fills the two members passed by reference, so each tab gets an identical table and header.
    // The header's handler holds the screen weakly because the screen itself owns the header. A
    // pull on any tab reloads the tasks of all three.
    auto make
        = [&](std::shared_ptr<ui::TableView>& table, std::shared_ptr<ui::RefreshHeader>& refresh) {
              table = std::make_shared<ui::TableView>();
              table->setBackgroundColor(kListBackground);
              table->separatorStyle = ui::TableViewSeparatorStyle::None;
              table->estimatedRowHeight = kEstimatedRowHeight;
              table->contentInset.top = 5;
              table->registerCellFactory(JTTaskCell::kReuseIdentifier,
                  [](const std::string& id) { return JTTaskCell::create(id); });
              table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
              table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
              mainView_->addSubview(table);
              refresh = ui::RefreshHeader::attach(table, [weak] {
                  if (auto vc = weak.lock())
                      vc->reloadTaskList();
              });
          };
    make(listView4Normal_, refresh4Normal_);
    make(listView4Star_, refresh4Star_);
    make(listView4Archive_, refresh4Archive_);
}

void JTMainTaskViewController::viewDidLayoutSubviews()
{
    RXBaseViewController::viewDidLayoutSubviews();
    layoutPages();
}

void JTMainTaskViewController::layoutPages()
{
    // Layout can be asked for before viewDidLoad has built the pages.
    if (!mainView_)
        return;
    const ui::Rect b = view()->bounds();
    const double width = b.width();
    // The containers size the view between the bars; the pages fill it under the segments.
    const double height = std::max(0.0, b.height() - kSegmentHeight);
    typeSegment_->setFrame({ 0, 0, width, kSegmentHeight });
    segmentLine_->setFrame({ 0, kSegmentHeight - 1, width, 1 });
    blankView_->setFrame({ (width - 295) / 2, kSegmentHeight + 40, 295, 335 });
    // Read before the frame and content size change, as those may move the offset.
    const ui::Point offset = mainView_->contentOffset();
    mainView_->setFrame({ 0, kSegmentHeight, width, height });
    mainView_->setContentSize({ width * 3, height });
    listView4Normal_->setFrame({ 0, 0, width, height });
    listView4Star_->setFrame({ width, 0, width, height });
    listView4Archive_->setFrame({ width * 2, 0, width, height });
    // A new width keeps the shown page.
    const double x = static_cast<double>(pageOfType(currentType_)) * width;
    // On the starred page, going from width 320 to 568 moves the offset from 320 to 568.
    // Differences up to half a point are left alone, so an offset that already fits is not set
    // again.
    if (std::abs(offset.x - x) > 0.5)
        mainView_->setContentOffset({ x, 0 }, false);
}

void JTMainTaskViewController::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // A current task is the one openTask pushed, so this runs on the way back from it. The read
    // mark is queued before the reload, so the reload reads the record with the mark already
    // stored. Clearing comes last and keeps later updates from treating the task as still open.
    if (auto task = model_.currentTask()) {
        markRead(task->taskID);
        reloadWithSpecifiedTaskID(task->taskID);
        model_.setCurrentTask(nullptr);
    }
}

// Tables ----

std::shared_ptr<ui::TableView> JTMainTaskViewController::tableView(unsigned type) const
{
    return type == kStarred ? listView4Star_
        : type == kArchived ? listView4Archive_
                            : listView4Normal_;
}

std::shared_ptr<ui::RefreshHeader> JTMainTaskViewController::refreshHeader(unsigned type) const
{
    return type == kStarred ? refresh4Star_
        : type == kArchived ? refresh4Archive_
                            : refresh4Normal_;
}

// A table that is neither the starred nor the archived one counts as ongoing.
unsigned JTMainTaskViewController::typeOf(const ui::TableView& table) const
{
    if (&table == listView4Star_.get())
        return kStarred;
    if (&table == listView4Archive_.get())
        return kArchived;
    return kOngoing;
}

long JTMainTaskViewController::numberOfRowsInSection(ui::TableView& table, long)
{
    return model_.rowCount(typeOf(table));
}

// Returns null for the create row and sets fixedHeight to its height; for a task row fixedHeight
// is 0 and the caller works out the height from the record.
const JTTaskInfo* JTMainTaskViewController::rowTask(
    ui::TableView& table, ui::IndexPath path, double& fixedHeight) const
{
    const unsigned type = typeOf(table);
    fixedHeight = model_.isCreateRow(type, path.row) ? kCreateRowHeight : 0.0;
    // The model holds the record; the pointer outlives the call.
    return model_.taskAtRow(type, path.row).get();
}

std::optional<double> JTMainTaskViewController::heightForRow(
    ui::TableView& table, ui::IndexPath path)
{
    double fixed = 0;
    const JTTaskInfo* task = rowTask(table, path, fixed);
    // The width is cut to a whole number because the caches are keyed on it; the load and
    // cellForRow cut it the same way, so their heights can be shared.
    return task ? rowHeight(*task, static_cast<long>(table.bounds().width())) : fixed;
}

// Answers without measuring text, since the table may ask for thousands of rows. It tries the
// heights by row from the last load, then the last height known for the task, and otherwise gives
// nothing, which leaves the row at kEstimatedRowHeight.
std::optional<double> JTMainTaskViewController::estimatedHeightForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const unsigned type = typeOf(table);
    const long width = static_cast<long>(table.bounds().width());
    if (width == nameHeightsWidth_) {
        const auto& loaded = rowHeights_[static_cast<std::size_t>(pageOfType(type))];
        // The open create panel takes row 0 of the ongoing tab, so tasks sit one row lower: row 3
        // reads index 2. Row 0 itself becomes -1, fails the range check and gets the fixed height
        // further down.
        const long index = type == kOngoing && model_.shouldCreate() ? path.row - 1 : path.row;
        if (index >= 0 && index < static_cast<long>(loaded.size()))
            return loaded[static_cast<std::size_t>(index)];
    }
    double fixed = 0;
    const JTTaskInfo* task = rowTask(table, path, fixed);
    if (!task)
        return fixed;
    return lastRowHeight(*task, width);
}

std::optional<double> JTMainTaskViewController::lastRowHeight(
    const JTTaskInfo& task, long width) const
{
    // Heights measured for another width say nothing about this one.
    if (width != nameHeightsWidth_)
        return std::nullopt;
    auto it = nameHeights_.find(task.taskID);
    if (it == nameHeights_.end())
        return std::nullopt;
    return it->second.rowHeight;
}

double JTMainTaskViewController::heightOfRow(const JTTaskInfo& task, double nameHeight)
{
    // Archived tasks show no entry lines, so they are measured with none. cellForRow makes the
    // same choice, and the two must stay in step or rows would get the wrong height.
    static const JTTaskCell::Statuses kNone;
    return JTTaskCell::heightWithNameHeight(
        nameHeight, task.isArchived() ? kNone : task.latestStatusList);
}

// Measuring the name is the costly part, so it is cached by task ID and redone only for a new
// task, a changed name or a new width. The full row height is worked out on each call, because the
// latest entries can change while the name stays the same.
double JTMainTaskViewController::rowHeight(const JTTaskInfo& task, long width)
{
    if (width != nameHeightsWidth_) {
        // A new width makes both caches stale at once, the heights by task and the heights by row.
        nameHeights_.clear();
        for (auto& heights : rowHeights_)
            heights.clear();
        nameHeightsWidth_ = width;
    }
    auto [it, added] = nameHeights_.try_emplace(task.taskID);
    if (added || it->second.name != task.name)
        it->second = { task.name, JTTaskCell::nameHeight(task.name, width) };
    it->second.rowHeight = heightOfRow(task, it->second.height);
    return it->second.rowHeight;
}

std::shared_ptr<ui::TableViewCell> JTMainTaskViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const unsigned type = typeOf(table);
    const double width = table.bounds().width();
    if (model_.isCreateRow(type, path.row)) {
        // The create row gets a fresh cell each time, while the one createPanel_ is moved into it
        // from whatever cell held it before. It is built on first use and reset on each move.
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->setBackgroundColor(ui::Color::clear());
        if (!createPanel_)
            createPanel_ = JTTaskCreatePanel::create({ 0, 0, width, 131 });
        createPanel_->removeFromSuperview();
        createPanel_->setFrame({ 0, 0, width, 131 });
        createPanel_->reset();
        createPanel_->setDelegate(std::static_pointer_cast<TaskCreatePanelDelegate>(self()));
        cell->contentView().addSubview(createPanel_);
        // Without this check the keyboard would come up while another tab is shown.
        if (currentType_ == kOngoing)
            createPanel_->beginEdit();
        return cell;
    }
    auto task = model_.taskAtRow(type, path.row);
    auto cell = std::dynamic_pointer_cast<JTTaskCell>(
        table.dequeueReusableCell(JTTaskCell::kReuseIdentifier));
    if (!cell)
        cell = JTTaskCell::create();
    if (!task)
        return cell;
    cell->setDelegate(std::static_pointer_cast<JTTaskCellDelegate>(self()));
    cell->setBackgroundColor(ui::Color::clear());
    static const JTTaskCell::Statuses kNone;
    const bool archived = task->isArchived();
    const auto& latest = archived ? kNone : task->latestStatusList;
    // The same rowHeight that heightForRow returns, so the cell's frame agrees with the row the
    // table laid out.
    cell->setFrame({ 0, 0, width, rowHeight(*task, static_cast<long>(width)) });
    cell->layoutIfNeeded();
    cell->setTaskID(task->taskID);
    cell->setTaskName(task->name);
    // The cell is filled at once with the people known so far; for the missing ones this queues a
    // read, which reloads the visible rows when it lands.
    lookUpPeople(*task);
    cell->setTopMessages(latest, [this](const std::string& id) { return people_.nameOf(id); });
    cell->setIsArchive(archived);
    cell->setMsgNum(integerOf(task->statusCount));
    // A creator not known yet is passed as null together with the ID.
    cell->setCreator(task->creatorID, people_.find(task->creatorID).value_or(nullptr));
    cell->setIsStar(task->isStar());
    return cell;
}

// Brings the tables in line with a model that has already changed. The changes are applied in the
// order given, since each row number may count on the ones before it. An empty list returns early
// and so keeps the heights by row.
void JTMainTaskViewController::applyChanges(const TaskListRowChanges& changes)
{
    if (changes.empty())
        return;
    // The rows moved: the load's heights by row are no longer theirs.
    for (auto& heights : rowHeights_)
        heights.clear();
    if (rowChangeObserver_)
        rowChangeObserver_(changes);
    for (const auto& change : changes) {
        // Notices are observed from create() on, so the model can change before viewDidLoad has
        // made the tables; such changes need no row update.
        auto table = tableView(change.tab);
        if (!table)
            continue;
        const ui::IndexPath path { 0, change.row };
        // Animated deletions leave to the left, animated inserts and reloads come from the top,
        // and a change not marked as animated is applied without motion.
        const auto animation = !change.animated              ? ui::TableViewRowAnimation::None
            : change.kind == TaskListRowChange::Kind::Delete ? ui::TableViewRowAnimation::Left
                                                             : ui::TableViewRowAnimation::Top;
        switch (change.kind) {
        case TaskListRowChange::Kind::Insert:
            table->insertRows({ path }, animation);
            break;
        case TaskListRowChange::Kind::Delete:
            table->deleteRows({ path }, animation);
            break;
        case TaskListRowChange::Kind::Reload:
            table->reloadRows({ path }, animation);
            break;
        }
    }
    refreshBackground4ListView();
}

void JTMainTaskViewController::refreshContent()
{
    if (!listView4Normal_)
        return;
    for (unsigned type : { kOngoing, kStarred, kArchived })
        tableView(type)->reloadData();
}

// A table with no tasks turns clear so that blankView_ behind the pages shows through; one with
// tasks covers it with the list's grey.
void JTMainTaskViewController::refreshBackground4ListView()
{
    for (unsigned type : { kOngoing, kStarred, kArchived }) {
        if (auto table = tableView(type))
            table->setBackgroundColor(
                model_.list(type).empty() ? ui::Color::clear() : kListBackground);
    }
}

// Loads ----

void JTMainTaskViewController::reloadTaskList()
{
    // Without a view there are no tables to take the width from or to refresh.
    if (!isViewLoaded())
        return;
    // Touches stay off until finishReload turns them on again. The load therefore reports back
    // even when it gives up: it returns nullopt and does not simply drop the result.
    view()->setUserInteractionEnabled(false);
    std::weak_ptr<JTMainTaskViewController> weak = self();
    // Owner and width are taken on main here, because the work below must not touch views.
    const Owner owner = currentOwner();
    const long width = static_cast<long>(listView4Normal_->bounds().width());
    loadQueue_->load<std::optional<Loaded>>(
        [owner, width]() -> std::optional<Loaded> {
            // The logic opens the store of whoever is signed in when it starts.
            if (!(currentOwner() == owner))
                return std::nullopt;
            auto tasks = JTTaskLogic().reloadTaskData();
            // Asked again after the read, since the user or corp may have changed while it ran and
            // the tasks could then belong to either.
            if (!(currentOwner() == owner))
                return std::nullopt;
            // Measured, parted and looked up here, the list costs the main thread only what
            // its rows on screen show.
            Loaded loaded;
            loaded.width = width;
            loaded.heights.reserve(tasks.size());
            for (const auto& task : tasks) {
                if (!task)
                    continue;
                const double name = JTTaskCell::nameHeight(task->name, width);
                loaded.heights[task->taskID] = { task->name, name, heightOfRow(*task, name) };
            }
            // Must run before the lists are built, because that moves the tasks away.
            loaded.people = TaskListPeople::read(
                TaskListPeople::idsShownBy(tasks), owner.userID, owner.corpID);
            loaded.lists = TaskListModel::Lists(std::move(tasks));
            // Puts the measured heights in the row order of each tab, so that
            // estimatedHeightForRow can look them up by index. A starred task that is on two tabs
            // would simply have its height copied into both.
            for (unsigned type : { kOngoing, kStarred, kArchived }) {
                auto& heights = loaded.rowHeights[static_cast<std::size_t>(pageOfType(type))];
                const auto& rows = loaded.lists.list(type);
                heights.reserve(rows.size());
                for (const auto& task : rows)
                    heights.push_back(loaded.heights[task->taskID].rowHeight);
            }
            return loaded;
        },
        [weak, owner](std::optional<Loaded> loaded) {
            if (auto vc = weak.lock())
                vc->finishReload(owner, std::move(loaded));
        });
}

// The one place where a full load replaces the list. It accepts the load only if its owner is
// still the current one; nullopt or another owner empties the list and its caches. Both ways end
// by redrawing the tables, stopping the headers and turning touches on again.
void JTMainTaskViewController::finishReload(const Owner& owner, std::optional<Loaded> loaded)
{
    const Owner now = currentOwner();
    if (loaded && owner == now) {
        // The lists and heights given up are freed on the load queue: thousands of records.
        auto old = std::make_shared<std::pair<TaskListModel::Lists, NameHeights>>(
            model_.replaceAll(std::move(loaded->lists)), NameHeights {});
        // A load that measured nothing keeps the name heights already there; they stay usable
        // because rowHeight checks the name and the width before relying on them.
        if (loaded->width > 0) {
            std::swap(old->second, nameHeights_);
            nameHeights_ = std::move(loaded->heights);
            nameHeightsWidth_ = loaded->width;
        }
        // Heights by row only from a load that measured them (screens opened by name do not).
        std::swap(rowHeights_, loaded->rowHeights);
        loadQueue_->async([old = std::move(old)]() mutable { old.reset(); });
        // Cleared first, so that names come from this load and not from an earlier one.
        people_.clear();
        people_.keep(std::move(loaded->people));
    } else {
        // Whatever the list held belonged to someone no longer signed in.
        foundation::logInfo(kTag, "a reload for an earlier user or corp was dropped");
        model_.clear();
        nameHeights_.clear();
        for (auto& heights : rowHeights_)
            heights.clear();
        people_.clear();
    }
    // Records whom the list now belongs to; live updates and single reloads compare against it
    // when they land.
    owner_ = now;
    refreshContent();
    refreshBackground4ListView();
    // The load covered the three tabs, so their headers stop together, whichever of them was
    // pulled.
    for (unsigned type : { kOngoing, kStarred, kArchived })
        refreshHeader(type)->endRefreshing();
    view()->setUserInteractionEnabled(true);
}

// Shows tasks that are already at hand, skipping the load queue but going through finishReload
// like a normal load. There are no heights by row in this case, so rows are measured as they are
// shown.
void JTMainTaskViewController::showLoadedTasks(TaskListModel::Tasks tasks)
{
    if (!isViewLoaded())
        return;
    Loaded loaded;
    loaded.lists = TaskListModel::Lists(std::move(tasks));
    finishReload(currentOwner(), std::move(loaded));
}

void JTMainTaskViewController::lookUpPeople(const JTTaskInfo& task)
{
    std::vector<std::string> ids;
    for (auto& id : people_.missingFor(task))
        if (peopleAsked_.insert(id).second)
            ids.push_back(std::move(id));
    if (ids.empty())
        return;
    std::weak_ptr<JTMainTaskViewController> weak = self();
    // owner_ is empty until a first list has landed; the current owner stands in until then.
    const Owner owner = owner_.userID.empty() ? currentOwner() : owner_;
    loadQueue_->load<TaskListPeople::Records>(
        [ids, owner] { return TaskListPeople::read(ids, owner.userID, owner.corpID); },
        [weak, ids, owner](TaskListPeople::Records records) {
            auto vc = weak.lock();
            if (!vc)
                return;
            // Released before the owner check, so that IDs whose result is dropped can be asked
            // for again.
            for (const auto& id : ids)
                vc->peopleAsked_.erase(id);
            if (!(owner == vc->owner_) || !(owner == currentOwner()))
                return;
            vc->people_.keep(std::move(records));
            // Only visible rows are reloaded; the others pick up the names when cellForRow next
            // builds them.
            for (unsigned type : { kOngoing, kStarred, kArchived }) {
                auto table = vc->tableView(type);
                auto shown = table->indexPathsForVisibleRows();
                if (!shown.empty())
                    table->reloadRows(shown, ui::TableViewRowAnimation::None);
            }
        });
}

// Reads one task back from the store and updates its rows, which costs far less than a full
// reload. The result is dropped if the list or the signed-in user has changed since.
void JTMainTaskViewController::reloadWithSpecifiedTaskID(const std::string& taskID)
{
    if (taskID.empty())
        return;
    std::weak_ptr<JTMainTaskViewController> weak = self();
    const Owner owner = owner_;
    loadQueue_->load<TaskListModel::TaskPtr>(
        [taskID] { return JTTaskLogic().reloadTaskWithID(taskID, false); },
        [weak, owner, taskID](TaskListModel::TaskPtr stored) {
            auto vc = weak.lock();
            if (!vc || !(owner == vc->owner_) || !(owner == currentOwner()))
                return;
            // The task may be open at this moment; its new entries then count as read.
            if (vc->model_.isCurrentTask(taskID))
                vc->markRead(taskID);
            vc->applyChanges(vc->model_.applyStoredTask(taskID, stored));
        });
}

void JTMainTaskViewController::markRead(const std::string& taskID)
{
    // Queued, so that main does not wait for the store and loads queued later see the mark.
    loadQueue_->async([taskID] { JTTaskLogic().setIsRead4Task(taskID); });
}

// Tabs ----

void JTMainTaskViewController::segmemtDidChange(int index)
{
    static const char* const kEvents[] = { "Task_OnGoin", "Task_Stared", "Task_Archived" };
    // Checked before kEvents is indexed, since it has three names only. For other indexes the tab
    // stays as it is and no event is sent.
    if (index < 0 || index > 2) {
        changeTaskType(currentType_);
        return;
    }
    event(kEvents[index]);
    changeTaskType(typeOfPage(index));
}

void JTMainTaskViewController::changeTaskType(unsigned type)
{
    // Comes before the test for the same tab, so choosing the ongoing tab again still gives an
    // open panel the keyboard back. Going to another tab takes the keyboard away but leaves the
    // panel open.
    if (model_.shouldCreate() && createPanel_) {
        if (type == kOngoing)
            createPanel_->beginEdit();
        else
            createPanel_->endEdit();
    }
    if (type == currentType_)
        return;
    // Set before the scroll starts, so scrollViewDidEndDecelerating finds the type already right,
    // and a layout pass in between aims at the new page.
    currentType_ = type;
    if (mainView_)
        mainView_->setContentOffset(
            { static_cast<double>(pageOfType(type)) * mainView_->bounds().width(), 0 }, true);
}

void JTMainTaskViewController::scrollViewWillBeginDragging(ui::ScrollView& scroll)
{
    if (&scroll != mainView_.get())
        return;
    // While the pager is dragged the tables take no touches, so a sideways swipe does not select a
    // row. scrollViewDidEndDecelerating turns them on again.
    for (unsigned type : { kOngoing, kStarred, kArchived })
        tableView(type)->setUserInteractionEnabled(false);
}

void JTMainTaskViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll)
{
    if (&scroll != mainView_.get())
        return;
    const double width = scroll.bounds().width();
    // Adding one half rounds to the nearest page: offset 310 at width 320 gives 1.47, so page 1. A
    // width of 0 would divide by zero and counts as page 0.
    const long page = width > 0 ? static_cast<long>(scroll.contentOffset().x / width + 0.5) : 0;
    for (unsigned type : { kOngoing, kStarred, kArchived })
        tableView(type)->setUserInteractionEnabled(true);
    const unsigned type = typeOfPage(page);
    if (type != currentType_) {
        // The pager is already on the page, so the type is set directly; changeTaskType would
        // start another scroll.
        currentType_ = type;
        typeSegment_->setSelectedSegmentIndex(static_cast<int>(pageOfType(type)));
    }
}

// Opening a task ----

void JTMainTaskViewController::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRow(path);
    const unsigned type = typeOf(table);
    // With the create panel open, taps on the ongoing tab open nothing.
    if (type == kOngoing && model_.shouldCreate())
        return;
    if (auto task = model_.taskAtRow(type, path.row))
        openTask(task);
}

void JTMainTaskViewController::openTask(const TaskListModel::TaskPtr& task)
{
    event("Check_TaskDetail");
    auto chat = JTTaskChatViewController::create();
    chat->setTask(task);
    // Set before the reload is queued: the reload's completion marks the task as read only while
    // it is the current one, and viewWillAppear finds it here on return.
    model_.setCurrentTask(task);
    reloadWithSpecifiedTaskID(task->taskID);
    if (auto nav = navigationController())
        nav->pushViewController(chat, true);
}

// Stars ----

void JTMainTaskViewController::taskCell(
    JTTaskCell&, bool willChangeMarkStatus, const std::string& withTaskID)
{
    if (withTaskID.empty())
        return;
    auto held = model_.taskWithID(withTaskID);
    if (!held)
        return;
    // The change is made on a copy, so moveTask can compare the record in the list with the state
    // wanted.
    JTTaskInfo wanted;
    wanted.updateWithTask(*held);
    wanted.setMarkStatus(willChangeMarkStatus);
    // Taken before the move, so a refusal can restore the old mark whatever the move does to the
    // held record.
    const bool wasStarred = held->isStar();
    applyChanges(model_.moveTask(held, wanted));

    std::weak_ptr<JTMainTaskViewController> weak = self();
    JTTaskLogic().markTaskWithTaskID(
        withTaskID, held->category,
        [willChangeMarkStatus] {
            event(willChangeMarkStatus ? "Task_MarkStar" : "Task_CancelStar");
        },
        [weak, held, wasStarred] {
            auto vc = weak.lock();
            if (!vc)
                return;
            // Copied from the record as it is now, so that changes which arrived during the
            // request are kept and only the star goes back.
            JTTaskInfo back;
            back.updateWithTask(*held);
            back.setMarkStatus(wasStarred);
            vc->applyChanges(vc->model_.moveTask(held, back));
            Alert::showPopInfoWithTimeout(vc->view(), kRefusedToast);
        });
}

// Creating ----

void JTMainTaskViewController::rightBtnPressed()
{
    // Set from here until the panel is cancelled or the create request has ended; further taps on
    // the button meanwhile do nothing.
    if (isInEditing_)
        return;
    isInEditing_ = true;
    if (currentType_ != kOngoing) {
        // The tab changes before the panel opens, because cellForRow and showCreatePanel give it
        // the keyboard only on the ongoing tab.
        changeTaskType(kOngoing);
        typeSegment_->setSelectedSegmentIndex(0);
    }
    event("Ready_To_CreatTask");
    showCreatePanel();
}

void JTMainTaskViewController::showCreatePanel()
{
    listView4Normal_->beginUpdates();
    // The model reports the panel as a row change like any other, so opening and closing it both
    // go through applyChanges.
    applyChanges(model_.setShouldCreate(true));
    listView4Normal_->endUpdates();
    if (!model_.list(kOngoing).empty())
        listView4Normal_->scrollToRow({ 0, 0 }, ui::TableViewScrollPosition::Top, true);
    // The panel can take the keyboard only once its row is on screen.
    listView4Normal_->layoutIfNeeded();
    // The layout above made cellForRow run for the first row, which is what creates createPanel_
    // the first time.
    if (createPanel_ && currentType_ == kOngoing)
        createPanel_->beginEdit();
}

void JTMainTaskViewController::retractCreatePanel()
{
    applyChanges(model_.setShouldCreate(false));
}

void JTMainTaskViewController::taskCreatePanelDidCancel(JTTaskCreatePanel&)
{
    retractCreatePanel();
    isInEditing_ = false;
}

void JTMainTaskViewController::taskCreatePanel(
    JTTaskCreatePanel&, const std::string& createWithTaskName)
{
    // A name of blanks only is refused and the panel stays open. Other names are sent as typed,
    // without trimming.
    if (trim(createWithTaskName).empty()) {
        Alert::showPopInfoWithTimeout(view(), JTTaskCreatePanel::kEmptyTitleToast);
        return;
    }
    // A second confirmation while the request runs is ignored, so one name does not create two
    // tasks.
    if (isCreating_)
        return;
    isCreating_ = true;
    NSUtil::showLoadingIndicatorInView(view());
    std::weak_ptr<JTMainTaskViewController> weak = self();
    const Owner owner = owner_;
    JTPlatformManager::createTaskWith(
        createWithTaskName, "", "0",
        [weak, owner](const std::shared_ptr<JTTaskInfo>& task) {
            auto vc = weak.lock();
            if (!vc)
                return;
            // If the user or corp changed during the request, the new task is not put into this
            // list, but the panel and the flags are still tidied up below.
            if (owner == vc->owner_ && owner == currentOwner())
                vc->applyChanges(vc->model_.insertTask(task));
            // The new row shows under the open panel first, then on top once it closes.
            foundation::DispatchQueue::main()->async([weak] {
                // Locked again, because the screen may have gone before this later turn of the
                // main queue.
                auto vc = weak.lock();
                if (!vc)
                    return;
                vc->retractCreatePanel();
                NSUtil::dismissLoadinIndicator();
                vc->isCreating_ = false;
                vc->isInEditing_ = false;
            });
        },
        [weak](const JTError&) {
            auto vc = weak.lock();
            if (!vc)
                return;
            // After a failure the panel is not retracted, and clearing isCreating_ lets the user
            // confirm again.
            NSUtil::dismissLoadinIndicator();
            Alert::showPopInfoWithTimeout(vc->view(), kRefusedToast);
            vc->isCreating_ = false;
            vc->isInEditing_ = false;
        });
}

void JTMainTaskViewController::leftBtnPressed()
{
    const auto& hooks = drawerHooks();
    // Each hook may be unset. Without isLeftSideShowing the drawer counts as hidden, and without
    // the chosen action the button does nothing.
    const bool showing = hooks.isLeftSideShowing && hooks.isLeftSideShowing();
    const auto& act = showing ? hooks.hideLeftSideVC : hooks.showLeftSideVC;
    if (act)
        act();
}

// Notifications ----

void JTMainTaskViewController::observe()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTMainTaskViewController> weak = self();
    auto on = [&](const char* name,
                  void (JTMainTaskViewController::*handler)(const foundation::Notification&)) {
        // Registered under this, which is the key the destructor removes. The block holds the
        // screen weakly, so observing does not keep it alive.
        center.addObserver(this, name, [weak, handler](const foundation::Notification& note) {
            // Posters may be on any thread; the lists change on main only.
            foundation::DispatchQueue::main()->async([weak, handler, note] {
                if (auto vc = weak.lock())
                    ((*vc).*handler)(note);
            });
        });
    };
    on(kTaskStatusNotice, &JTMainTaskViewController::action4UpdateTaskStatus);
    on(kDeleteTask, &JTMainTaskViewController::deleteTaskByLocal);
    on(kArchiveTask, &JTMainTaskViewController::archivedByLocal);
    // A sent entry's confirmation needs nothing here: the discussion has stored it.
    center.addObserver(this, kStatusSentLocally, [](const foundation::Notification&) {});
}

void JTMainTaskViewController::action4UpdateTaskStatus(const foundation::Notification& note)
{
    // Notices whose object is not a system message are ignored.
    auto message = note.object.objectAs<SystemMessageModel>();
    if (!message)
        return;
    std::weak_ptr<JTMainTaskViewController> weak = self();
    // Captured when the notice arrives, so applyLiveUpdate can tell whether the list has changed
    // hands while the update was being read.
    const Owner owner = owner_;
    JTTaskLiveUpdate::refreshForNotice(
        loadQueue_, message->content, [weak, owner](std::optional<JTTaskLiveUpdate> update) {
            auto vc = weak.lock();
            if (vc && update)
                vc->applyLiveUpdate(owner, *update);
        });
}

// Takes one of two ways through the list: changed tasks go to updateTasks, otherwise a stored task
// has its rows refreshed. An update with neither leaves the list alone. In each case the entry
// changes are then posted.
void JTMainTaskViewController::applyLiveUpdate(const Owner& owner, const JTTaskLiveUpdate& update)
{
    if (!(owner == owner_) || !(owner == currentOwner()))
        return;
    if (update.taskChanged) {
        updateTasks(update);
    } else if (update.storedTask) {
        if (model_.isCurrentTask(update.taskID))
            markRead(update.taskID);
        applyChanges(model_.applyStoredTask(update.taskID, update.storedTask));
    }
    // Posted after the list has changed. The object is the task ID, and "data" holds two arrays,
    // "delete" and "update", either of which may be empty.
    foundation::Dictionary data;
    data.set("delete", statusArray(update.statuses.deleted));
    data.set("update", statusArray(update.statuses.updated));
    foundation::Dictionary info;
    info.set("data", foundation::Value(std::move(data)));
    foundation::NotificationCenter::defaultCenter().post(
        kRefreshStatus, foundation::Value(update.taskID), std::move(info));
}

void JTMainTaskViewController::updateTasks(const JTTaskLiveUpdate& update)
{
    if (!update.tasks)
        return;
    for (const auto& lost : update.tasks->deleted) {
        // A task not in the list needs no row change and raises no alert.
        if (!lost || !model_.taskWithID(lost->taskID))
            continue;
        // Asked before the deletion, while the model still knows the task.
        if (model_.isCurrentTask(lost->taskID))
            showRemovedAlert();
        applyChanges(model_.deleteTask(lost->taskID));
    }
    for (const auto& changed : update.tasks->updated) {
        if (!changed)
            continue;
        foundation::Value posted;
        if (auto held = model_.taskWithID(changed->taskID)) {
            if (model_.isCurrentTask(held->taskID))
                markRead(held->taskID);
            applyChanges(model_.moveTask(held, *changed));
            // Posts the record the list holds, so that observers and the list work on the same
            // object; a newly inserted task is posted as it came.
            posted = foundation::Value(held);
        } else {
            applyChanges(model_.insertTask(changed));
            posted = foundation::Value(changed);
        }
        if (model_.isCurrentTask(changed->taskID)) {
            foundation::Dictionary info;
            info.set("type", foundation::Value("update"));
            info.set("data", posted);
            foundation::NotificationCenter::defaultCenter().post(
                kRefreshTasks, foundation::Value(changed->taskID), std::move(info));
        }
    }
}

void JTMainTaskViewController::showRemovedAlert()
{
    std::weak_ptr<JTMainTaskViewController> weak = self();
    auto alert = std::make_shared<ui::AlertView>("", kRemovedMessage,
        std::weak_ptr<ui::AlertViewDelegate>(), kRemovedButton, std::vector<std::string> {});
    alert->handler = [weak](long) {
        if (auto vc = weak.lock()) {
            // Cleared before going back: viewWillAppear would otherwise mark the removed task as
            // read and reload it from the store.
            vc->model_.setCurrentTask(nullptr);
            vc->backToList();
        }
    };
    alert->show();
}

void JTMainTaskViewController::backToList()
{
    auto nav = navigationController();
    if (!nav)
        return;
    nav->setNavigationBarHidden(false);
    (void)nav->popToViewController(self(), true);
}

void JTMainTaskViewController::deleteTaskByLocal(const foundation::Notification& note)
{
    auto task = note.object.objectAs<JTTaskInfo>();
    if (!task)
        return;
    // Queued ahead of any load started later, so a following reload does not bring the task back.
    // The captured pointer keeps the record alive until then.
    loadQueue_->async([task] { (void)JTTaskLogic().removeLocalTask(task); });
    applyChanges(model_.deleteTask(task->taskID));
    backToList();
}

void JTMainTaskViewController::archivedByLocal(const foundation::Notification& note)
{
    auto record = note.userInfo.get("record").objectAs<JTTaskInfo>();
    if (!record)
        return;
    auto held = model_.taskWithID(record->taskID);
    if (!held)
        return;
    JTTaskInfo archived;
    // The copy has to be complete before the held record's category is put back; with the order
    // turned round, it would carry the old category and the task would not move.
    archived.updateWithTask(*record);
    // The settings set the list's own record to archived already; it moves from where it was.
    if (held == record)
        held->category = note.userInfo.get("oldCategory").string();
    // moveTask works out the row changes from the held record's old state and the archived copy.
    applyChanges(model_.moveTask(held, archived));
}
