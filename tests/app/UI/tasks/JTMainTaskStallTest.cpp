// What the main thread does for a long task list: a load measures the names of its tasks and
// reads the people its rows show on the load queue, so laying out the rows on main measures
// only the rows a cell shows and reads no contacts store.
#include "tests/app/UI/tasks/JTMainTaskTestSupport.h"

#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Text.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace maintasktest;

constexpr int kExtraTasks = 300;

std::string taskName(int i)
{
    return "长列表任务 " + std::to_string(i);
}

// Counts, by thread, the task names of the fixture that are measured.
class CountingMeasurer : public ui::TextMeasurer {
public:
    explicit CountingMeasurer(std::thread::id mainThread)
        : main_(mainThread)
    {
    }
    ui::Size measure(
        const std::string& text, const ui::Font& font, const ui::TextLayoutOptions& o) override
    {
        note(text);
        return inner_.measure(text, font, o);
    }
    ui::Size measure(const ui::AttributedString& text, const ui::Font& font,
        const ui::TextLayoutOptions& o) override
    {
        note(text.string());
        return inner_.measure(text, font, o);
    }
    double lineHeight(const ui::Font& font) override { return inner_.lineHeight(font); }

    std::set<std::string> onMain() const
    {
        std::lock_guard lock(mutex_);
        return onMain_;
    }
    std::set<std::string> offMain() const
    {
        std::lock_guard lock(mutex_);
        return offMain_;
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        onMain_.clear();
        offMain_.clear();
    }

private:
    void note(const std::string& text)
    {
        if (text.rfind("长列表任务 ", 0) != 0)
            return;
        std::lock_guard lock(mutex_);
        (std::this_thread::get_id() == main_ ? onMain_ : offMain_).insert(text);
    }

    std::thread::id main_;
    // Lines of 18 points in the name font: two fit the name's 36-point limit.
    ui::FixedAdvanceMeasurer inner_ { 1.0, 1.0 };
    mutable std::mutex mutex_;
    std::set<std::string> onMain_, offMain_;
};

class JTMainTaskStallTest : public MainTaskTest {
protected:
    void SetUp() override
    {
        MainTaskTest::SetUp();
        JTTaskDAO::Tasks tasks;
        for (int i = 0; i < kExtraTasks; ++i) {
            auto t = std::make_shared<JTTaskInfo>();
            t->taskID = std::to_string(700000 + i);
            t->corpID = "1001";
            t->creatorID = "10001";
            t->name = taskName(i);
            t->category = i % 4 == 0 ? "1" : "0";
            t->statusCount = "0";
            t->createTime = t->updateTime = std::to_string(1500000000000LL - i * 1000LL);
            t->lastReadTime = "0";
            tasks.push_back(std::move(t));
        }
        ASSERT_TRUE(store()->addOrUpdateTasks(tasks));
        ui::TextMeasurer::setShared(measurer);
    }
    void TearDown() override
    {
        MainTaskTest::TearDown();
        ui::TextMeasurer::setShared(nullptr);
    }

    // Task names the tables' cells show now.
    std::size_t namesOnScreen()
    {
        std::size_t n = 0;
        for (unsigned tab : { kOngoing, kStarred, kArchived }) {
            list->tableView(tab)->layoutIfNeeded();
            n += list->tableView(tab)->visibleCells().size();
        }
        return n;
    }

    std::shared_ptr<CountingMeasurer> measurer
        = std::make_shared<CountingMeasurer>(std::this_thread::get_id());
};

TEST_F(JTMainTaskStallTest, AReloadMeasuresItsNamesOffMainAndOnlyTheShownRowsOnMain)
{
    open();
    measurer->reset();
    pull();

    ASSERT_GE(list->model().tasks().size(), static_cast<std::size_t>(kExtraTasks));
    EXPECT_GE(list->model().list(kStarred).size(), static_cast<std::size_t>(kExtraTasks / 4));
    // Every name was measured by the load; the main thread measured the cells' own names only.
    EXPECT_EQ(measurer->offMain().size(), static_cast<std::size_t>(kExtraTasks));
    const auto onMain = measurer->onMain();
    EXPECT_LE(onMain.size(), namesOnScreen());
    EXPECT_LT(onMain.size(), 40u) << "rows measured on main: every row's height was measured";
}

TEST_F(JTMainTaskStallTest, RowsTakeTheirPeopleFromTheLoadAndReadNoStoreOnMain)
{
    open();
    // The store goes: a row that read it on main now would find nobody.
    auto contacts = JTContactsDatabase::create();
    ASSERT_TRUE(contacts);
    for (const char* end : { "", "-wal", "-shm" })
        std::filesystem::remove(contacts->databasePath() + end);

    auto table = list->tableView(kOngoing);
    for (long row : { 0L, 150L, 290L }) {
        SCOPED_TRACE(row);
        table->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
        ASSERT_FALSE(table->visibleCells().empty());
        for (const auto& shown : table->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<JTTaskCell>(shown);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->contactLookups(), 0);
            auto task = list->model().taskWithID(cell->taskID());
            ASSERT_TRUE(task);
            auto creator = cell->avatarIV()->contacter();
            ASSERT_TRUE(creator) << "task " << task->taskID << " shows nobody";
            EXPECT_EQ(creator->contacterID, task->creatorID);
        }
    }
    EXPECT_EQ(list->pendingLoads(), 0u) << "a row asked for a person the load had read";
}

TEST_F(JTMainTaskStallTest, APersonTheLoadDidNotReadIsReadOffMainAndTheRowShowsThem)
{
    open();
    auto theirs = std::make_shared<JTTaskInfo>();
    theirs->taskID = "799999";
    theirs->corpID = "1001";
    theirs->creatorID = "10002";
    theirs->name = taskName(999);
    theirs->category = "0";
    theirs->statusCount = "0";
    // Shown as a list loaded elsewhere: no people come with it.
    list->showLoadedTasks({ theirs });
    auto cell = cellOf(kOngoing, "799999");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->avatarIV()->contacter(), nullptr) << "read on main";
    // At least the person's read; a refresh the settle's last turn started may still be queued.
    EXPECT_GE(list->pendingLoads(), 1u);

    settle();
    cell = cellOf(kOngoing, "799999");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->avatarIV()->contacter());
    EXPECT_EQ(cell->avatarIV()->contacter()->contacterID, "10002");
    EXPECT_EQ(cell->contactLookups(), 0);
}

// A reload's table takes every row's estimate from the heights the load measured by row: each
// must be the height the row measures, with the create row open above them or not, and after
// rows moved.
TEST_F(JTMainTaskStallTest, EveryRowsEstimateIsTheHeightItMeasures)
{
    open();
    // Names of two lines for every third task, so that a row taking its neighbour's height
    // shows.
    JTTaskDAO::Tasks renamed;
    for (int i = 0; i < kExtraTasks; i += 3) {
        auto task = list->model().taskWithID(std::to_string(700000 + i));
        ASSERT_TRUE(task);
        auto copy = std::make_shared<JTTaskInfo>(*task);
        copy->name = taskName(i) + std::string(60, 'x');
        renamed.push_back(std::move(copy));
    }
    ASSERT_TRUE(store()->addOrUpdateTasks(renamed));

    auto expectEstimatesMeasured = [&](const char* when) {
        SCOPED_TRACE(when);
        for (unsigned tab : { kOngoing, kStarred, kArchived }) {
            SCOPED_TRACE(tab);
            auto table = list->tableView(tab);
            std::set<double> heights;
            for (long r = 0; r < list->model().rowCount(tab); ++r) {
                const auto estimate = list->estimatedHeightForRow(*table, { 0, r });
                const auto height = list->heightForRow(*table, { 0, r });
                ASSERT_TRUE(estimate && height) << "row " << r;
                EXPECT_EQ(*estimate, *height) << "row " << r;
                heights.insert(*height);
            }
            if (!list->model().list(tab).empty()) {
                EXPECT_GE(heights.size(), 2u) << "every row as high: the test shows nothing";
            }
        }
    };
    pull();
    expectEstimatesMeasured("after a pull");
    // The create row opens above the ongoing rows, then a pull reloads under it.
    list->rightBtnPressed();
    settle();
    ASSERT_TRUE(list->model().shouldCreate());
    expectEstimatesMeasured("the create row opened");
    pull();
    ASSERT_TRUE(list->model().shouldCreate());
    expectEstimatesMeasured("a pull under the create row");
    // A task deleted elsewhere: every row below it moves up one.
    auto gone = list->model().taskWithID("700001");
    ASSERT_TRUE(gone);
    foundation::NotificationCenter::defaultCenter().post(
        JTMainTaskViewController::kDeleteTask, foundation::Value(gone));
    settle();
    ASSERT_FALSE(list->model().taskWithID("700001"));
    expectEstimatesMeasured("a row deleted");
}

TEST_F(JTMainTaskStallTest, ARenamedTaskIsMeasuredAgainAndItsRowGrows)
{
    open();
    auto table = list->tableView(kOngoing);
    const long row = 1;
    auto task = list->model().taskAtRow(kOngoing, row);
    ASSERT_TRUE(task);
    const double before = table->rectForRow({ 0, row }).height();
    measurer->reset();
    // A name long enough for a second line, changed in the list's own record as a live update
    // changes it.
    task->name = taskName(1) + std::string(60, 'x');
    table->reloadRows({ { 0, row } });
    table->layoutIfNeeded();

    EXPECT_EQ(measurer->onMain().count(task->name), 1u);
    EXPECT_GT(table->rectForRow({ 0, row }).height(), before);
}

}  // namespace
