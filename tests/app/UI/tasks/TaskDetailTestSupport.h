// The description, member and settings screens' tests: the discussion tests' fixture (张伟
// signed in against a fresh stand-in platform server on the virtual clock, a key window),
// plus a navigation stack to push the screens on, the requests the stand-in recorded, tasks
// made through the service layer and a counter of posted notifications.
#pragma once

#include "app/UI/tasks/TaskDetailInstall.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/UI/tasks/TaskChatTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <memory>
#include <string>
#include <vector>

namespace taskdetailtest {

// Counts the posts of one notification while alive, keeping the last one.
class PostCounter {
public:
    explicit PostCounter(const char* name)
    {
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const foundation::Notification& n) {
                ++count;
                last = n;
            });
    }
    ~PostCounter() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    PostCounter(const PostCounter&) = delete;
    PostCounter& operator=(const PostCounter&) = delete;

    int count = 0;
    foundation::Notification last;
};

class TaskDetailTest : public taskchattest::TaskChatTest {
protected:
    void SetUp() override
    {
        TaskChatTest::SetUp();
        installTaskDetailLinks();
        server_->clearRecordedRequests();
    }
    void TearDown() override
    {
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        TaskChatTest::TearDown();
    }

    // `screen` pushed over a stand-in discussion, as the discussion pushes it.
    void push(const std::shared_ptr<ui::ViewController>& screen)
    {
        ASSERT_TRUE(screen);
        auto below = std::make_shared<ui::ViewController>();
        below->setTitle("事儿");
        nav = ui::NavigationController::create(below);
        window->setRootViewController(nav);
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        clock_->runUntilIdle();
    }

    // The requests of `method` whose path ends with `pathEnd`, in order.
    std::vector<platformserver::RecordedRequest> requests(
        const std::string& method, const std::string& pathEnd) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            if (r.method == method && r.path.size() >= pathEnd.size()
                && r.path.compare(r.path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
                out.push_back(r);
        }
        return out;
    }
    static std::string field(const platformserver::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [key, value] : r.formFields)
            if (key == name)
                return value;
        return "<absent>";
    }

    // A new task of 张伟's through the service layer (stored), with him as its only member.
    std::shared_ptr<JTTaskInfo> createTask(const std::string& name)
    {
        bool done = false;
        std::shared_ptr<JTTaskInfo> created;
        JTPlatformManager::createTaskWith(
            name, "", "0",
            [&](const auto& task) {
                created = task;
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return created;
    }

    // The app signed in as another seeded user of corp 1001, contacts and tasks synced.
    void signInAs(const std::string& phone, const std::string& password)
    {
        ASSERT_TRUE(login(phone, password).has_value());
        ASSERT_EQ(enterCorp("1001"), std::nullopt);
        ASSERT_EQ(syncContacts(), std::nullopt);
        (void)onWorker([] { return JTTaskLogic().reloadTaskData(); });
    }

    // Taps the alert's button titled `title`.
    static bool tapAlertButton(const std::string& title)
    {
        auto alert = ui::AlertView::current();
        return alert && ui::drive::tapButton(*alert, title);
    }
};

}  // namespace taskdetailtest
