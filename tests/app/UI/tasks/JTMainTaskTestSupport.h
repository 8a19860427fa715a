// The task list screen driven headless against the stand-in platform server: 张伟 signed in to
// corp 1001 (the task logic's fixture), the list as the root of a navigation controller in a
// key window, and helpers that read the tabs as a user sees them. Another member acts through
// the stand-in's API client. The IM side (the user's own connection to the IM stand-in, which
// carries the platform's task-status notices) is made on demand.
#pragma once

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/common/Alert.h"
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"
#include "tests/support/RawXmppClient.h"
#include "testservers/im/ImServer.h"
#include "testservers/platform/NoticeLink.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/xmpp/XmlElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace maintasktest {

inline constexpr unsigned kOngoing = JTTaskInfo::kListOngoing;
inline constexpr unsigned kStarred = JTTaskInfo::kListStarred;
inline constexpr unsigned kArchived = JTTaskInfo::kListArchived;

// The stanza as the IM library's element, so the IM data layer parses it as it would a live one.
inline xmpp::XmlElement toElement(const testsupport::XmlNode& node)
{
    xmpp::XmlElement e(node.name, node.ns);
    for (const auto& [k, v] : node.attrs)
        e.setAttribute(k, v);
    e.setText(node.text);
    for (const auto& child : node.children)
        e.addChild(toElement(child));
    return e;
}

class MainTaskTest : public tasklogictest::TaskLogicTest {
protected:
    void SetUp() override
    {
        tasklogictest::TaskLogicTest::SetUp();
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        // Transitions still animating hold their screens until they end.
        clock_->runFor(1.0);
        if (list)
            settle();
        std::weak_ptr<JTMainTaskViewController> gone = list;
        list.reset();
        nav.reset();
        window.reset();
        ui::Application::reset();
        // A list that outlives its test would still sync on the next test's notices.
        EXPECT_TRUE(gone.expired())
            << "the list outlived its test, held " << gone.use_count() << " times";
        server_->setNoticeSink(nullptr);
        zhangIm.reset();
        im.reset();
        tasklogictest::TaskLogicTest::TearDown();
    }

    // The list opened as a tab root, its first load done.
    void open()
    {
        list = JTMainTaskViewController::create();
        nav = ui::NavigationController::create(list);
        window->setRootViewController(nav);
        settle();
    }
    // Runs the queues until the list's loads are done and nothing is refreshing.
    void settle()
    {
        ASSERT_TRUE(wait([&] {
            clock_->runUntilIdle();
            if (list->pendingLoads() > 0)
                return false;
            for (unsigned tab : { kOngoing, kStarred, kArchived }) {
                if (list->refreshHeader(tab) && list->refreshHeader(tab)->isRefreshing())
                    return false;
            }
            return true;
        }));
        clock_->runUntilIdle();
    }
    // A pull on the tab's table: the full reload.
    void pull(unsigned tab = kOngoing)
    {
        list->refreshHeader(tab)->beginRefreshing(true);
        settle();
    }

    // The tab's rows as its table shows them: each task's name, "+" for the create row.
    std::vector<std::string> rows(unsigned tab)
    {
        std::vector<std::string> out;
        auto table = list->tableView(tab);
        table->layoutIfNeeded();
        const long count = table->numberOfRowsInSection(0);
        EXPECT_EQ(count, list->model().rowCount(tab)) << "the table is behind its list";
        for (long r = 0; r < count; ++r) {
            auto task = list->model().taskAtRow(tab, r);
            out.push_back(task ? task->name : "+");
        }
        return out;
    }
    // The row cell of a task in a tab, laid out on screen (scrolled to when needed).
    std::shared_ptr<JTTaskCell> cellOf(unsigned tab, const std::string& taskID)
    {
        auto table = list->tableView(tab);
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto task = list->model().taskAtRow(tab, r);
            if (!task || task->taskID != taskID)
                continue;
            table->scrollToRow({ 0, r }, ui::TableViewScrollPosition::Top, false);
            table->layoutIfNeeded();
            return std::dynamic_pointer_cast<JTTaskCell>(table->cellForRowAtIndexPath({ 0, r }));
        }
        return nullptr;
    }
    // The usage events recorded after the first `from`.
    static std::vector<std::string> eventsSince(std::size_t from)
    {
        std::vector<std::string> names;
        auto all = device::Analytics::shared()->events();
        for (std::size_t i = from; i < all.size(); ++i)
            names.push_back(all[i].name);
        return names;
    }
    static std::size_t eventCount() { return device::Analytics::shared()->events().size(); }
    // The toast's text, "" when none is up.
    static std::string toast()
    {
        auto label = Alert::labelView();
        return label ? ui::drive::textOf(*label) : std::string();
    }
    // A task 李娜 creates with 张伟 as a member; its id.
    std::string liNasTaskWithZhang(const std::string& name)
    {
        auto other = li();
        auto made = other.post(
            "user/tasks", { { "name", name }, { "quote", "" }, { "quote_type", "0" } });
        EXPECT_EQ(made.status, 200) << made.body;
        std::string id = made.json()["task_id"].asString();
        if (id.empty())
            id = std::to_string(made.json()["task_id"].asInt());
        EXPECT_EQ(other.put("tasks/" + id, { { "members", "[\"10001\"]" } }).status, 200);
        return id;
    }

    // The IM side: 张伟's own connection to the IM stand-in, which the platform's notices reach.
    void connectIm()
    {
        im = std::make_unique<imserver::ImServer>();
        std::string error;
        ASSERT_TRUE(im->start(&error)) << error;
        ASSERT_TRUE(im->addUser({ "10001_1001", "secret", "张伟", servicetest::kZhangPhone, "" }));
        server_->setNoticeSink([server = im.get()](const platformserver::Notice& n) {
            // Only 张伟 has an IM account here; notices for the others are refused.
            (void)server->sendNotice(platformserver::noticeNode(n, ""),
                imserver::NoticeKind::System, n.title, n.content);
        });
        zhangIm = std::make_unique<testsupport::RawXmppClient>("");
        ASSERT_TRUE(zhangIm->connect(im->xmppPort()));
        ASSERT_TRUE(zhangIm->login("10001_1001", "secret"));
        zhangIm->presence();
    }
    // The next system notice on 张伟's connection, parsed by the IM data layer and posted as the
    // conversation list posts a task-status notice. Its content; "" when none came.
    std::string deliverNextNotice()
    {
        auto stanza = zhangIm->waitFor([](const testsupport::XmlNode& n) {
            return n.name == "message" && n.child("x", "jabber:x:SystemMessageExtention");
        });
        EXPECT_TRUE(stanza) << "no notice reached 张伟's connection";
        if (!stanza)
            return {};
        auto message = MessageModel::parsedByMessageStr(toElement(*stanza));
        EXPECT_TRUE(message && message->systemMessageModel);
        if (!message || !message->systemMessageModel)
            return {};
        foundation::NotificationCenter::defaultCenter().post(
            JTMainTaskViewController::kTaskStatusNotice,
            foundation::Value(message->systemMessageModel));
        settle();
        return message->systemMessageModel->content;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTMainTaskViewController> list;
    std::unique_ptr<imserver::ImServer> im;
    std::unique_ptr<testsupport::RawXmppClient> zhangIm;
};

}  // namespace maintasktest
