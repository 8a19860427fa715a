// The global search opened on its own: a page with the search bar under the navigation bar,
// over the demo user's stores (the conversation list's demo data, plus messages and tasks that
// the demo text "王" finds), staged with that text typed (three sections) or with a text that
// finds nothing (the picture). Writes go to the signed-in user's own stores, and only where
// those hold nothing of the demo yet.
#include "app/Categories/ui/ColorEX.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/conversations/internal/ConversationScreenParts.h"
#include "app/UI/conversations/internal/SessionListDemo.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/ScreenRegistry.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kDemoText = "王";
constexpr const char* kGroupID = "g2001#appk@group.orbalt.test";
constexpr double kAvatarWaitSeconds = 5;

void ensureMessages()
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store || store->messageCountWithSession(sessionlistdemo::kLetterSenderID) > 0)
        return;
    struct Line {
        const char* session;
        const char* sender;
        const char* text;
    };
    std::vector<std::shared_ptr<MessageModel>> messages;
    std::int64_t n = 0;
    for (const Line& line : {
             Line { sessionlistdemo::kLetterSenderID, sessionlistdemo::kLetterSenderID,
                 "下午三点开会，记得带上材料" },
             Line { sessionlistdemo::kLetterSenderID, sessionlistdemo::kLetterSenderID,
                 "王总说方案周五前定稿" },
             Line { kGroupID, "10002_1001", "李娜：@张伟 方案发你了，看看第三页" },
             Line { kGroupID, "10005_1001", "赵六：王五今天请假，评审改到明天" },
         }) {
        auto m = MessageModel::create();
        m->messageID = "search-demo-" + std::to_string(++n);
        m->msg = line.text;
        m->timeStamp = 1765500000 + n;
        bool group = line.session == std::string(kGroupID);
        m->chatType = group ? MessageModel::kChatGroup : 0;
        m->from = line.session;
        m->to = group ? line.session : "10001_1001";
        m->sendUserName = line.sender;
        messages.push_back(m);
    }
    (void)store->updateMessageTable(messages);
}

void ensureTasks()
{
    auto user = JTCurrentUserProvider::current();
    auto store = user ? JTTaskDAO::createWithUserID(user->userID()) : nullptr;
    if (!store || !store->searchTasksWithContent(kDemoText).empty())
        return;
    JTTaskDAO::Tasks tasks;
    for (const auto& [id, name, creator] :
        { std::tuple { "search-demo-1", "王五：整理客户回访记录", "10003" },
            std::tuple { "search-demo-2", "周报交王总审批", "10002" } }) {
        auto t = std::make_shared<JTTaskInfo>();
        t->taskID = id;
        t->corpID = user->corpID();
        t->creatorID = creator;
        t->name = name;
        t->createTime = t->updateTime = "1765500000000";
        t->category = "0";
        tasks.push_back(t);
    }
    (void)store->addOrUpdateTasks(tasks);
}

// The page that owns the bar: the bar on top, the search kept as long as the page.
class GlobalSearchDemoPage : public RXBaseViewController {
public:
    [[nodiscard]] std::string className() const override { return "GlobalSearchDemoPage"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        setTitle("搜索");
        edgesForExtendedLayout = ui::RectEdge::None;
        bar_ = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, view()->bounds().width(), 44 });
        bar_->setPlaceholder("搜索联系人、聊天记录、事儿");
        view()->addSubview(bar_);
        search_ = JTSearchDisplayController::createWithSearchBar(bar_, weak_from_this(), 0, false);
    }
    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& bar() const { return bar_; }

private:
    std::shared_ptr<ui::SearchBar> bar_;
    std::shared_ptr<JTSearchDisplayController> search_;
};

void openSearch(ui::Window& window)
{
    sessionlistdemo::ensureDemoData();
    ensureMessages();
    ensureTasks();
    auto page = std::make_shared<GlobalSearchDemoPage>();
    auto nav = ui::NavigationController::create(page);
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
}

// Types `text` into the page's bar as a user would.
void typeIn(ui::Window& window, const std::string& text)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    auto page = nav && !nav->viewControllers().empty()
        ? std::dynamic_pointer_cast<GlobalSearchDemoPage>(nav->viewControllers().front())
        : nullptr;
    if (!page || !page->bar())
        return;
    (void)page->view();
    page->bar()->becomeFirstResponder();
    (void)window.typeText(text);
    // The rows' avatars are drawn in the background; the picture waits for them (a little).
    auto& main = foundation::RunLoop::main();
    (void)ScreenRegistry::waitUntil(
        [&main] {
            return main.queuedCount() == 0 && foundation::DispatchQueue::backgroundWorkCount() == 0;
        },
        kAvatarWaitSeconds);
}

}  // namespace

void registerGlobalSearchScreens(ScreenRegistry& registry)
{
    registry.add({ "global-search",
        "the global search for \"王\": contacts, chat records and tasks in three sections",
        openSearch, [](ui::Window& window) { typeIn(window, kDemoText); } });
    registry.add({ "global-search-empty", "the global search finding nothing: the empty picture",
        openSearch, [](ui::Window& window) { typeIn(window, "没有这个人"); } });
}
