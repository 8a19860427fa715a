// The discussion screen's tests: 张伟 signed in against a fresh stand-in platform server (the
// task logic's fixture), a 375x667 key window with a navigation controller over a stand-in
// list, and helpers that open the seeded task 4001, read its rows, and make entries of 李娜
// reach the open screen as the task list hands them on (notice → live update → notification).
#pragma once

#include "app/UI/tasks/JTTaskChatViewCell.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskChatModel.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/UI/tasks/logic/JTTaskLiveUpdate.h"
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/common/JTDatePickerView.h"
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "platform/device/AudioRecorder.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace taskchattest {

using tasklogictest::fakeJpeg;
using tasklogictest::kTask;
using tasklogictest::toneWav;

// Builds a window, a navigation stack and a loaded discussion screen on top of the task logic
// fixture, and gives tests the means to read rows and bring in another member's entries. Such an
// entry travels in steps: the server's sink stores the notice in notices_ under noticeMutex_,
// nextNotice takes the oldest, and deliverNextNotice runs the live update and posts its results to
// the screen. openScreen has to come before rows, entryAt and cellAt, which use the screen without
// checking for null.
class TaskChatTest : public tasklogictest::TaskLogicTest {
protected:
    void SetUp() override
    {
        // Comes first because the base fixture provides server_, which the sink below is attached
        // to.
        TaskLogicTest::SetUp();
        // The size and the application state are set before the window is made, so the new window
        // starts from them.
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        JTDatePickerView::resetSharedForTesting();
        server_->setNoticeSink([this](const platformserver::Notice& n) {
            std::lock_guard lock(noticeMutex_);
            // Notices for other users are dropped, so the queue holds just what the signed-in user
            // would receive.
            if (n.userId == 10001)
                notices_.push_back(n.content);
        });
    }
    void TearDown() override
    {
        // The sink captures this, so it is detached before anything it belongs to is taken apart.
        server_->setNoticeSink(nullptr);
        Alert::dismissLoadingView();
        // Released from the inside out: the screen, the navigation controller that shows it, then
        // the window, and only then the shared state.
        screen.reset();
        nav.reset();
        window.reset();
        JTDatePickerView::resetSharedForTesting();
        ui::Application::reset();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        TaskLogicTest::TearDown();
    }

    // The stored task, pushed over a list screen as the list opens it, loaded.
    void openScreen(const std::string& id = kTask)
    {
        auto task = store()->taskWithID(id);
        ASSERT_TRUE(task) << id;
        auto list = std::make_shared<ui::ViewController>();
        list->setTitle("事儿");
        nav = ui::NavigationController::create(list);
        window->setRootViewController(nav);
        screen = JTTaskChatViewController::create();
        // Given before the push, so that the screen already knows its task when it starts to load.
        screen->setTask(task);
        nav->pushViewController(screen, false);
        // Loading finishes in its own time. Without this wait, and the run to idle after it, rows
        // would be counted on a half-filled table.
        ASSERT_TRUE(wait([&] { return !screen->isLoading(); }));
        clock_->runUntilIdle();
    }

    [[nodiscard]] long rows() const { return screen->contentView()->numberOfRowsInSection(0); }
    [[nodiscard]] const JTTaskLogic::StatusPtr& entryAt(long row) const
    {
        // at() throws for a row past the end; a negative row turns into a huge index and throws as
        // well.
        return screen->model()->statusList().at(static_cast<std::size_t>(row));
    }
    // The row's cell, scrolled into view and laid out.
    std::shared_ptr<JTTaskChatViewCell> cellAt(long row)
    {
        auto table = screen->contentView();
        // Scrolls without animation, so the layout forced next already places the row where it
        // will stay.
        table->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<JTTaskChatViewCell>(
            table->cellForRowAtIndexPath({ 0, row }));
    }
    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        // The label can exist without being on screen. It counts only while it has a superview;
        // otherwise the answer is an empty string.
        return label && label->superview() ? label->text() : std::string();
    }

    // 李娜's entry through the API; its id.
    std::string postAsLi(
        const std::string& type, const std::string& content, const std::string& task = kTask)
    {
        // Counts on across the tests of one run, so no two entries share a packet_id: the endings
        // go -1, -2, -3, whatever the type.
        static int n = 0;
        auto answer = li().post("tasks/" + task + "/statuses",
            { { "content_type", type }, { "content", content },
                { "packet_id", "10002-taskStatus-" + type + "-" + std::to_string(++n) } });
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json()["status_id"].asString();
    }

    // The next task-status notice for 张伟.
    std::optional<std::string> nextNotice()
    {
        // Stays empty if no notice arrives before the wait gives up, which the caller can test.
        std::optional<std::string> out;
        (void)wait([&] {
            // Locked anew for each look, so the sink can add a notice between two looks.
            std::lock_guard lock(noticeMutex_);
            if (notices_.empty())
                return false;
            out = notices_.front();
            notices_.erase(notices_.begin());
            return true;
        });
        return out;
    }

    // What the task list does with a notice: the live update, then its notifications.
    void deliverNextNotice()
    {
        auto notice = nextNotice();
        ASSERT_TRUE(notice);
        bool done = false;
        std::optional<JTTaskLiveUpdate> update;
        // The callback writes to the locals above through references, so they are not read until
        // done has been seen.
        JTTaskLiveUpdate::refreshForNotice(liveQueue_, *notice, [&](auto u) {
            update = std::move(u);
            done = true;
        });
        ASSERT_TRUE(wait([&] { return done; }));
        // Separate from done: the refresh can finish and still bring no update.
        ASSERT_TRUE(update);
        auto& center = foundation::NotificationCenter::defaultCenter();
        // The task part is optional. When present, only the record the notice is about is
        // announced, and that before the entries.
        if (update->tasks) {
            for (const auto& task : update->tasks->updated) {
                if (task->taskID != update->taskID)
                    continue;
                foundation::Dictionary info;
                info.set(taskntf::kTypeKey, foundation::Value("update"));
                info.set(taskntf::kDataKey, foundation::Value(task));
                center.post(taskntf::kRefreshTasks, foundation::Value(update->taskID), info);
            }
        }
        foundation::Array list;
        for (const auto& s : update->statuses.updated)
            list.push_back(foundation::Value(s));
        // Two levels deep: the entries lie under kUpdateKey in a dictionary that itself lies under
        // kDataKey. This goes out even when the list of entries is empty.
        foundation::Dictionary data;
        data.set(taskntf::kUpdateKey, foundation::Value(std::move(list)));
        foundation::Dictionary info;
        info.set(taskntf::kDataKey, foundation::Value(std::move(data)));
        center.post(taskntf::kRefreshStatus, foundation::Value(update->taskID), info);
        // Lets the screen finish what the notifications set off, so the caller can read its rows
        // straight away.
        clock_->runUntilIdle();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTTaskChatViewController> screen;
    std::shared_ptr<JTTaskLoadQueue> liveQueue_ = JTTaskLoadQueue::create();
    std::mutex noticeMutex_;
    std::vector<std::string> notices_;
};

}  // namespace taskchattest
