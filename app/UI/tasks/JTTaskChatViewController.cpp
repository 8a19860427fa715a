// The task discussion screen over TaskChatModel. The model's changes become table updates
// here; the notifications of the other task screens may be posted from the load queue, so each
// observer hops to main before it touches anything. Every block that runs later holds the
// screen weakly.
#include "app/UI/tasks/JTTaskChatViewController.h"

#include "app/UI/tasks/JTStatusCell4SystemMessage.h"
#include "app/UI/tasks/internal/TaskChatModel.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/UI/tasks/internal/TaskChatQuotedPage.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The status bar and the navigation bar above the screen's view.
constexpr double kBarsAbove = 64;

// Height left for the screen's own view under the two bars: on a 667-point screen it is 603. The
// root view, the table and the input panel are all sized from it, so a change here moves them
// together.
double viewHeight()
{
    return ui::Screen::size().height - kBarsAbove;
}

// Runs the work at once when the caller is already on main, so a post made there has taken effect
// by the time it returns. From another queue the work is queued and runs later, when the screen
// may be gone; that is why the callers lock a weak pointer inside the work and not before it.
void onMain(std::function<void()> work)
{
    auto main = foundation::DispatchQueue::main();
    if (main->isCurrent())
        work();
    else
        main->async(std::move(work));
}

}  // namespace

// Observing is a second step after construction because observe() calls shared_from_this(), which
// works only once a shared_ptr owns the object. Observers are thus active before a task is set or
// the view is loaded, so their blocks test task_ and model_, and resetHeader() and
// refreshWithIsArchive() test the views.
std::shared_ptr<JTTaskChatViewController> JTTaskChatViewController::create()
{
    auto screen = std::make_shared<JTTaskChatViewController>();
    screen->observe();
    return screen;
}

JTTaskChatViewController::JTTaskChatViewController() = default;

JTTaskChatViewController::~JTTaskChatViewController()
{
    // The observers were added under this address, so they are taken out before it becomes
    // invalid. Blocks already queued on main fail their weak lock and do nothing.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // model() hands out shared ownership, so the model can outlive the screen; without a handler
    // it has nothing to report to.
    if (model_)
        model_->setChangeHandler(nullptr);
}

// Before the view loads this only stores the task, which viewDidLoad() then gives to the model and
// the header. Later the model is told on each call, while the header is rebuilt only for a
// different object. A null task leaves the header showing what it had.
void JTTaskChatViewController::setTask(std::shared_ptr<JTTaskInfo> task)
{
    // Compared by pointer, and before the move below overwrites task_. A record changed in place
    // and passed again therefore counts as the same; code here that edits task_ in place calls
    // resetHeader() itself.
    const bool differs = task != task_ || !task;
    task_ = std::move(task);
    if (model_)
        model_->setTask(task_);
    if (differs && header_ && task_)
        resetHeader(task_);
}

bool JTTaskChatViewController::isLoading() const
{
    return model_ && model_->isLoading();
}

// Views ------------------------------------------------------------------------------------------

void JTTaskChatViewController::loadView()
{
    auto root = std::make_shared<JTTaskChatView>(
        ui::Rect { 0, 0, ui::Screen::size().width, viewHeight() });
    // The cast goes through this class because shared_from_this() returns a pointer to a base that
    // is unrelated to the delegate interface; a static cast from one to the other would not
    // compile.
    root->setDelegate(std::static_pointer_cast<TaskChatViewDelegate>(
        std::static_pointer_cast<JTTaskChatViewController>(shared_from_this())));
    setView(root);
}

void JTTaskChatViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    auto self = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    const double width = ui::Screen::size().width;
    const double height = viewHeight();
    view()->setBackgroundColor(ui::Color::white());

    // The model is made before the table gets its data source, since the row callbacks read from
    // it.
    model_ = TaskChatModel::create(task_);
    std::weak_ptr<JTTaskChatViewController> weak = self;
    // The kind crosses as an int because the header only forward-declares TaskChatModel and so
    // cannot name its nested types; applyChange() casts it back.
    model_->setChangeHandler([weak](const TaskChatModel::Change& change) {
        if (auto s = weak.lock())
            s->applyChange(
                static_cast<int>(change.kind), change.rows, change.local, change.sendFailed);
    });

    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, width, height - kBarHeight });
    table_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    header_ = JTTaskInformationView::create(width, task_);
    header_->setDelegate(std::static_pointer_cast<TaskInformationViewDelegate>(self));
    table_->setTableHeaderView(header_);
    view()->addSubview(table_);

    // Only the top 60 points of the 260-point panel lie inside the view at rest. With a view
    // height of 603 the panel starts at 543 and ends at 803, so its lower 200 points wait below
    // the bottom edge.
    inputPanel_ = JTTaskChatInputView::create({ 0, height - kBarHeight, width, kInputViewHeight },
        std::static_pointer_cast<TaskChatInputViewDelegate>(self));
    view()->addSubview(inputPanel_);

    // Runs after the table, header and panel exist, because it sets the frames, the touch state
    // and the bar button for whichever layout applies. No task counts as not archived.
    refreshWithIsArchive(task_ && task_->isArchived());
    refreshView_ = ui::RefreshHeader::attach(table_, [weak] {
        if (auto s = weak.lock())
            s->reloadStatusList();
    });
    // This overlay is shown once here and taken down by the first finished load; pull-to-refresh
    // loads use the refresh header instead.
    Alert::showLoadingView(view());
    reloadStatusList();
}

// Can be called repeatedly and before the view loads, hence the null tests. Both branches put the
// table back at y 0, which also undoes an upward shift left by relocation4InputBarFrame().
void JTTaskChatViewController::refreshWithIsArchive(bool isArchive)
{
    // Remembered so that restoreNavigationItems() can rebuild the right layout after a name edit
    // has replaced the bar buttons.
    isArchived_ = isArchive;
    const double height = viewHeight();
    if (isArchive) {
        navigationItem().rightBarButtonItem = nullptr;
        if (header_)
            header_->setUserInteractionEnabled(false);
        if (inputPanel_) {
            // Editing ends before the panel is hidden, so that the keyboard does not stay up for a
            // field out of sight.
            inputPanel_->endEditing(true);
            inputPanel_->setHidden(true);
        }
        if (table_)
            table_->setFrame({ 0, 0, table_->frame().width(), height });
    } else {
        std::weak_ptr<JTTaskChatViewController> weak
            = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
        auto item = std::make_shared<ui::BarButtonItem>("", [weak] {
            if (auto s = weak.lock())
                s->tapInSettingBtn();
        });
        item->image = ui::Image::namedIfExists("icon_set");
        navigationItem().rightBarButtonItem = item;
        if (header_)
            header_->setUserInteractionEnabled(true);
        if (inputPanel_)
            inputPanel_->setHidden(false);
        if (table_)
            table_->setFrame({ 0, 0, table_->frame().width(), height - kBarHeight });
    }
    navigationItemChanged();
    if (header_)
        header_->updateStatus();
}

// The record shown may differ from task_: a refresh notification puts a new record in the header
// and leaves task_ as it is. Code that wants to keep what is on display passes header_->task().
void JTTaskChatViewController::resetHeader(const std::shared_ptr<JTTaskInfo>& shown)
{
    if (!header_ || !table_)
        return;
    // The header is taken off the table while its content changes and then set again, so that the
    // table lays out its rows below the header's new size and not the old one.
    table_->setTableHeaderView(nullptr);
    header_->setTask(shown);
    table_->setTableHeaderView(header_);
}

// Loading ----------------------------------------------------------------------------------------

void JTTaskChatViewController::reloadStatusList()
{
    if (!model_)
        return;
    // The view takes no touches from here until the model calls back. The callback is the only
    // place in this class that turns them on again, so it must do so on each path where the screen
    // still exists.
    view()->setUserInteractionEnabled(false);
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    model_->reload([weak] {
        auto s = weak.lock();
        if (!s)
            return;
        if (s->refreshView_)
            s->refreshView_->endRefreshing();
        // firstLoad_ pairs this dismissal with the overlay from viewDidLoad(); without it, later
        // reloads would dismiss a loading view that this screen did not put up.
        if (s->firstLoad_) {
            s->firstLoad_ = false;
            Alert::dismissLoadingView();
        }
        s->view()->setUserInteractionEnabled(true);
    });
}

// Turns one model change into one table update. The model's list already holds the new state when
// the table asks for counts and rows, so the row numbers here must match that list.
void JTTaskChatViewController::applyChange(
    int kind, const std::vector<long>& rows, bool local, bool failed)
{
    if (!table_)
        return;
    switch (static_cast<TaskChatModel::Change::Kind>(kind)) {
    case TaskChatModel::Change::Kind::Reloaded:
        // The marks are addresses of entries in the earlier list. Kept across a reload, one could
        // match a new entry that happens to be allocated at the same address.
        changed_.clear();
        table_->reloadData();
        break;
    case TaskChatModel::Change::Kind::Inserted: {
        std::vector<ui::IndexPath> paths;
        for (long row : rows)
            paths.push_back({ 0, row });
        table_->insertRows(
            paths, local ? ui::TableViewRowAnimation::None : ui::TableViewRowAnimation::Top);
        // An entry sent from here lands in row 0, so the table is moved again to show it above the
        // bar where the bar stands now. Entries from elsewhere do not move what the user is
        // reading.
        if (local && inputPanel_)
            relocation4InputBarFrame(inputPanel_->frame());
        break;
    }
    case TaskChatModel::Change::Kind::RowsChanged: {
        std::vector<ui::IndexPath> paths;
        for (long row : rows) {
            // Marked before reloadRows(), which leads to cellForRow() asking for these rows. The
            // mark is needed because the entry is still the same object, and a row's setStatus()
            // ignores an object it already shows.
            if (row >= 0 && static_cast<std::size_t>(row) < model_->count())
                changed_.insert(model_->statusList()[static_cast<std::size_t>(row)].get());
            paths.push_back({ 0, row });
        }
        table_->reloadRows(paths, ui::TableViewRowAnimation::None);
        if (failed)
            toast(TaskChatModel::kSendFailedText);
        break;
    }
    }
}

// Rows -------------------------------------------------------------------------------------------

long JTTaskChatViewController::numberOfRowsInSection(ui::TableView&, long)
{
    return model_ ? static_cast<long>(model_->count()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTTaskChatViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto& entry = model_->statusList().at(static_cast<std::size_t>(path.row));
    std::shared_ptr<JTTaskChatViewCell> cell;
    // An entry of the base kind has no reuse identifier, so its row is built anew each time. A
    // failed cast leaves the cell null too and ends in the same creation path.
    if (auto id = JTTaskChatViewCell::reuseIdentifierWithStatus(entry))
        cell = std::dynamic_pointer_cast<JTTaskChatViewCell>(table.dequeueReusableCell(*id));
    if (!cell) {
        cell = JTTaskChatViewCell::createWithStatus(entry, ui::TableViewCellStyle::Default,
            JTTaskChatViewCell::reuseIdentifierWithStatus(entry).value_or(""));
        // Set only on creation, since a reused row keeps its delegate. The row holds it weakly, so
        // the screen and its rows do not keep each other alive.
        cell->setDelegate(std::static_pointer_cast<TaskChatCellDelegate>(
            std::static_pointer_cast<JTTaskChatViewController>(shared_from_this())));
    }
    // Three cases meet here. A row already showing this entry and marked as changed is refilled by
    // force; one showing it unmarked falls to setStatus(), which does nothing; one showing another
    // entry is switched and refreshed by setStatus().
    if (cell->status() == entry && changed_.erase(entry.get()))
        cell->redisplay();
    else
        cell->setStatus(entry);
    // Covers the case where the test above stopped at the first half: the entry was changed but
    // came up in another row. That row has just been filled from the current state, so a mark left
    // behind would only cause a needless redraw.
    changed_.erase(entry.get());
    // Set on each display, true or false, because a reused row may carry the answer of its former
    // place and a neighbouring insert can change the answer for the same entry.
    if (auto system = std::dynamic_pointer_cast<JTStatusCell4SystemMessage>(cell))
        system->setIsLastOneOfSystemSegment(
            model_->isLastOneOfSystemSegment(static_cast<std::size_t>(path.row)));
    return cell;
}

std::optional<double> JTTaskChatViewController::heightForRow(ui::TableView&, ui::IndexPath path)
{
    return model_->heightForRow(static_cast<std::size_t>(path.row));
}

// Sending ----------------------------------------------------------------------------------------

void JTTaskChatViewController::chatInputViewComeIntoAText(
    JTTaskChatInputView&, const std::string& text)
{
    // A refusal is known at once and shown here. A send that fails later comes back through
    // applyChange() with its failed flag set.
    if (auto refusal = model_->sendText(text))
        toast(*refusal);
}

void JTTaskChatViewController::chatInputViewComeIntoAPicture(
    JTTaskChatInputView&, const std::shared_ptr<ui::Image>& image)
{
    model_->sendPicture(image);
}

void JTTaskChatViewController::chatInputViewComeIntoAnAudio(
    JTTaskChatInputView&, const foundation::Data& wav, const std::string& length)
{
    model_->sendAudio(wav, length);
}

// The table moves inside an animation of the bar's own duration, so both travel together. Status 0
// puts the table back at the top with its bottom edge on the bar; any other status keeps row 0
// visible above the bar.
void JTTaskChatViewController::chatInputBarWillChangeFrame(
    ui::Rect frame, double duration, unsigned status)
{
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    ui::View::animate(duration, [weak, frame, status] {
        auto s = weak.lock();
        if (!s || !s->table_)
            return;
        if (status == 0) {
            s->table_->setFrame({ 0, 0, s->table_->frame().width(), frame.y() });
            return;
        }
        s->relocation4InputBarFrame(frame);
    });
}

// Scrolls first, and shifts the whole table up only for what scrolling cannot cover. Take row 0
// ending at 400, the bar at 285, a table 543 high at y 0 and content of 600. The overshoot is 115,
// but scrolling stops at 600 - 543 = 57, so the remaining 58 becomes a table y of -58. The row
// then ends at 400 - 57 - 58 = 285, right on the bar.
void JTTaskChatViewController::relocation4InputBarFrame(ui::Rect barFrame)
{
    if (!table_ || model_->count() == 0)
        return;
    // Row 0 as if the table were scrolled to the top, placed in the view.
    const ui::Rect row = table_->rectForRow({ 0, 0 });
    const double rowBottom = row.maxY() + table_->frame().y();
    double overshoot = rowBottom - barFrame.y();
    const double contentHeight = table_->contentSize().height;
    const double tableHeight = table_->frame().height();
    double offset = overshoot;
    if (offset + tableHeight > contentHeight)
        offset = contentHeight - tableHeight;
    // Content shorter than the table makes the limit negative, for example 300 - 543; the offset
    // is then 0 and the frame shift does all the work.
    offset = std::max(0.0, offset);
    table_->setContentOffset({ 0, offset });
    // Uses the table's present y, so a repeated call is stable: with y already -58 in the example
    // above, the rest is 400 - 57 - 58 - 285 = 0 and the frame stays.
    const double rest = row.maxY() - offset + table_->frame().y() - barFrame.y();
    ui::Rect f = table_->frame();
    // A negative rest means there is spare room and moves the table back down, but not below y 0,
    // where a gap would open above it.
    f.origin.y = std::min(0.0, f.y() - rest);
    table_->setFrame(f);
}

// Header -----------------------------------------------------------------------------------------

void JTTaskChatViewController::taskInforViewBeginChangeName(JTTaskInformationView&)
{
    // While this is set, taskChatViewHitTest() holds back touches outside the name field, so both
    // ways out of the edit, cancel and finish, must clear it.
    isEditingTaskName_ = true;
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>("取消", [weak] {
        if (auto s = weak.lock())
            s->cancelEditName();
    });
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>("完成", [weak] {
        if (auto s = weak.lock())
            s->finishEditName();
    });
    navigationItemChanged();
}

void JTTaskChatViewController::restoreNavigationItems()
{
    navigationItem().leftBarButtonItem = nullptr;
    // Rebuilds the right button from the remembered layout: settings for a normal task, none for
    // an archived one.
    refreshWithIsArchive(isArchived_);
}

void JTTaskChatViewController::cancelEditName()
{
    restoreNavigationItems();
    header_->resetName();
    // Uses the header's own record, not task_, so that a newer record received through a
    // notification stays on display.
    resetHeader(header_->task());
    isEditingTaskName_ = false;
}

// The header shows the new name at once, while task_ keeps the old one until the request succeeds.
// On failure the header's name is reset, so nothing has to be undone in task_.
void JTTaskChatViewController::finishEditName()
{
    restoreNavigationItems();
    const std::string name = header_->finishEditName();
    resetHeader(header_->task());
    isEditingTaskName_ = false;
    // An unchanged name sends no request.
    if (!task_ || name == task_->name)
        return;
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    JTPlatformManager::updateTaskInfoWith(
        task_->taskID, name, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        [weak, name](const std::shared_ptr<JTTaskInfo>&) {
            auto s = weak.lock();
            if (!s || !s->task_)
                return;
            s->task_->name = name;
            s->resetHeader(s->task_);
        },
        [weak](const JTError&) {
            foundation::logWarning("tasks", "修改标题失败");
            if (auto s = weak.lock()) {
                s->header_->resetName();
                s->resetHeader(s->header_->task());
            }
        });
}

std::shared_ptr<ui::View> JTTaskChatViewController::taskChatViewHitTest(
    JTTaskChatView& root, ui::Point p)
{
    if (!isEditingTaskName_ || !header_)
        return nullptr;
    // The field's area is converted from header to root coordinates, because p is given in the
    // root's. For a touch inside it, p is converted the other way, since the header's hit test
    // expects its own coordinates.
    const ui::Rect area = header_->convertRectTo(header_->area4NameField(), &root);
    if (area.contains(p))
        return header_->hitTest(header_->convertPointFrom(p, &root));
    // Any other touch is held by the root and does nothing.
    return std::static_pointer_cast<ui::View>(root.shared_from_this());
}

void JTTaskChatViewController::taskInforViewWillChangeDate(JTTaskInformationView&)
{
    // The picker works in seconds, while the task's deadline is kept as text in milliseconds;
    // datePickerViewDidChageDate() makes the conversion back.
    const std::int64_t seconds = TaskChatModel::initialDeadlineSeconds(
        task_ ? task_->deadLine : "", foundation::Clock::shared()->now());
    JTDatePickerView::showWithInitialDate(foundation::Date { static_cast<double>(seconds) },
        std::static_pointer_cast<JTDatePickerViewDelegate>(
            std::static_pointer_cast<JTTaskChatViewController>(shared_from_this())));
}

void JTTaskChatViewController::datePickerViewDidChageDate(
    JTDatePickerView& picker, foundation::Date date)
{
    if (!task_)
        return;
    // Multiplied before the cast, so fractions of a second survive: 1700000000.5 becomes
    // 1700000000500. The current time is converted in the same way, so the two can be compared.
    const auto chosen = static_cast<std::int64_t>(date.secondsSince1970 * 1000);
    const auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000);
    auto pickerView = std::static_pointer_cast<JTDatePickerView>(picker.shared_from_this());
    if (auto refusal = TaskChatModel::deadlineRefusal(chosen, now)) {
        Alert::showPopInfoWithTimeout(pickerView, *refusal);
        // The picker stays open after a refusal, so the user can choose another date.
        return;
    }
    char text[32];
    // Room for 32 characters is enough, as a signed 64-bit number needs at most 20 plus the
    // terminator.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(chosen));
    const std::string deadline = text;
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());
    std::weak_ptr<JTDatePickerView> weakPicker = pickerView;
    // The deadline goes in as the fifth argument and the name, which finishEditName() fills, as
    // the second. The picker hides only on success; after a failure it stays open with the message
    // on it, and task_ is unchanged.
    JTPlatformManager::updateTaskInfoWith(
        task_->taskID, std::nullopt, std::nullopt, std::nullopt, deadline, std::nullopt,
        [weak, weakPicker, deadline](const std::shared_ptr<JTTaskInfo>&) {
            if (auto p = weakPicker.lock())
                p->hide();
            auto s = weak.lock();
            if (!s || !s->task_)
                return;
            s->task_->deadLine = deadline;
            s->resetHeader(s->task_);
        },
        [weakPicker](const JTError&) {
            if (auto p = weakPicker.lock())
                Alert::showPopInfoWithTimeout(p, kRequestFailedText);
        });
}

// A null screen, or this screen being outside a navigation controller, is logged and otherwise
// ignored. The callers pass null when their link has not been set, since calling an empty
// std::function would throw.
void JTTaskChatViewController::pushLinked(
    const std::shared_ptr<ui::ViewController>& screen, const char* what)
{
    auto nav = navigationController();
    if (!screen || !nav) {
        foundation::logInfo("tasks", std::string("no screen for ") + what);
        return;
    }
    nav->pushViewController(screen, true);
}

void JTTaskChatViewController::taskInforViewWillChangeMembers(JTTaskInformationView&)
{
    const auto& link = TaskDetailLinks::shared().members;
    pushLinked(link ? link(task_) : nullptr, "members");
}

void JTTaskChatViewController::taskInforViewWillShowDescription(JTTaskInformationView&)
{
    const auto& link = TaskDetailLinks::shared().description;
    pushLinked(link ? link(task_) : nullptr, "description");
}

void JTTaskChatViewController::tapInSettingBtn()
{
    device::Analytics::shared()->event("Task_Setting");
    const auto& link = TaskDetailLinks::shared().settings;
    pushLinked(link ? link(task_) : nullptr, "settings");
}

void JTTaskChatViewController::mail2TaskSummaryViewDidTapInContent(
    JTMail2TaskSummaryView&, const std::string& html)
{
    pushLinked(TaskChatQuotedPage::create(html), "the quoted mail");
}

void JTTaskChatViewController::toast(const std::string& text)
{
    Alert::showPopInfoWithTimeout(view(), text);
}

// Notifications ----------------------------------------------------------------------------------

void JTTaskChatViewController::observe()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTTaskChatViewController> weak
        = std::static_pointer_cast<JTTaskChatViewController>(shared_from_this());

    center.addObserver(this, taskntf::kRefreshTasks, [weak](const foundation::Notification& n) {
        // Read on the posting thread and captured by value, so the block does not depend on the
        // notification still existing when it runs. An object of another type gives null and is
        // dropped below.
        auto record = n.userInfo.get(taskntf::kDataKey).objectAs<JTTaskInfo>();
        onMain([weak, record] {
            auto s = weak.lock();
            if (!s || !record || !s->task_ || record->taskID != s->task_->taskID)
                return;
            // The header shows the new record; an archive by another member also closes the
            // input.
            s->resetHeader(record);
            // Works in one direction only: a record that is not archived does not reopen the input
            // here.
            if (record->isArchived() && !s->isArchived_)
                s->refreshWithIsArchive(true);
        });
    });
    center.addObserver(this, taskntf::kRefreshStatus, [weak](const foundation::Notification& n) {
        const std::string id = n.object.string();
        auto update = TaskChatModel::statusesOfRefresh(n.userInfo);
        onMain([weak, id, update] {
            auto s = weak.lock();
            // Compares with the model's task, so updates for other tasks are dropped, as is
            // anything that comes before the view has loaded.
            if (!s || !s->model_ || id != s->model_->taskID())
                return;
            s->model_->mergeStatuses(update);
            // The task is marked read on the logic queue, off main, because its new entries have
            // just been given to the open discussion.
            JTTaskLogic::sharedQueue4TaskRefer()->async([id] { JTTaskLogic().setIsRead4Task(id); });
        });
    });
    center.addObserver(this, taskntf::kMemberDidChange, [weak](const foundation::Notification& n) {
        auto record = n.object.objectAs<JTTaskInfo>();
        onMain([weak, record] {
            auto s = weak.lock();
            if (!s || !record || !s->task_)
                return;
            // The task object is edited in place, so other holders of the same object see the new
            // members too; the header needs an explicit reset because its pointer has not changed.
            s->task_->membersID = record->membersID;
            s->resetHeader(s->task_);
        });
    });
    center.addObserver(
        this, taskntf::kDescriptionDidSave, [weak](const foundation::Notification& n) {
            const std::string content = n.userInfo.get(taskntf::kContentKey).string();
            onMain([weak, content] {
                auto s = weak.lock();
                if (!s || !s->task_)
                    return;
                s->task_->comment = content;
                s->resetHeader(s->task_);
            });
        });
    center.addObserver(this, taskntf::kArchiveTask, [weak](const foundation::Notification&) {
        onMain([weak] {
            auto s = weak.lock();
            if (!s)
                return;
            s->refreshWithIsArchive(true);
            // Pops only while another screen is on top, such as the settings page opened from
            // here, so this discussion itself is not the one removed.
            if (auto nav = s->navigationController(); nav && nav->topViewController() != s)
                nav->popViewController(true);
        });
    });
}
