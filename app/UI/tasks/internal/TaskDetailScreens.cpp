// The description, member and settings screens: the discussion's links to them, and their
// `--open` entries over a stand-in task of 张伟 and 李娜 (and 王强 in the corp), with two
// description pictures put into the media cache so that nothing is fetched.
#include "app/UI/tasks/TaskDetailInstall.h"
#include "app/UI/tasks/internal/TaskScreenParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/tasks/JTDeleteMemberViewController.h"
#include "app/UI/tasks/JTDescriptionViewController.h"
#include "app/UI/tasks/JTMemberViewController.h"
#include "app/UI/tasks/JTTaskSettingViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DiskCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace {

// Stand-in data ----------------------------------------------------------------------------------

constexpr const char* kCorp = "1001";
// Both links serve twice, as cache keys in ensurePictures() and as picture addresses in
// standInComment(), so the two uses must stay equal.
constexpr const char* kPicture1 = "https://files.orbalt.example/desc/standin-1.png";
constexpr const char* kPicture2 = "https://files.orbalt.example/desc/standin-2.png";

// Sets up a user only when nobody is signed in; an existing user is kept. The entries that tell
// creator from member therefore count on 10001 being the current user.
void ensureUser()
{
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
    }
    JTProfile::shareInstance()->setCorpID(foundation::Value(kCorp));
}

// The contacts screens' stand-in corp (张伟, 李娜, 王强 and others), listed by the picker.
void ensureColleagues()
{
    contactsinternal::ensureFixture();
}

// Stores the PNG bytes under the bare link, without the size suffix that standInComment() appends.
// A link already cached is left alone, so repeated calls cost little, and a missing bundled image
// or a failed encoding just leaves that link uncached.
void ensurePictures()
{
    auto cache = JTTaskLogic::mediaCache();
    if (!cache)
        return;
    for (auto [link, image] :
        { std::pair { kPicture1, "photo_0" }, std::pair { kPicture2, "photo_3" } }) {
        if (cache->dataForKey(link))
            continue;
        if (auto picture = ui::Image::namedIfExists(image))
            if (auto png = picture->encodePNG())
                (void)cache->setObject(foundation::Value(*png), link);
    }
}

// The creator is the parameter that changes roles: "10001" is the user ensureUser() sets up,
// "10002" another member. Each call makes a new object, so a caller may alter its task without
// touching other entries.
std::shared_ptr<JTTaskInfo> standInTask(const char* creator, const char* comment)
{
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = "4901";
    task->corpID = kCorp;
    task->creatorID = creator;
    task->name = "发布会筹备";
    task->category = "0";
    task->comment = comment;
    task->membersID = foundation::Value(foundation::Array {
        foundation::Value("10001"), foundation::Value("10002"), foundation::Value("10003") });
    return task;
}

// Builds a mix of text, picture, text, picture, text, then turns it into the stored comment form,
// so that the description screen gets the same kind of string as a saved task.
std::string standInComment()
{
    foundation::Array items;
    auto text = [&](const char* t) {
        items.push_back(foundation::Value(foundation::Dictionary {
            { "type", foundation::Value("text") }, { "content", foundation::Value(t) } }));
    };
    auto image = [&](const char* link) {
        // The suffix states a size of 50 by 50, the form from which RichTextDocument works out
        // heights before a picture is there.
        items.push_back(foundation::Value(foundation::Dictionary {
            { "type", foundation::Value("image") },
            { "content", foundation::Value(std::string(link) + "?h=50.000000&w=50.000000") } }));
    };
    text("发布会定在下月十二日，场地已预订。\n请各位按分工准备：\n1. 邀请函与来宾名单\n2. "
         "现场布置效果图\n");
    // The text before each picture ends in a line break, so setContent() of RichTextDocument adds
    // no second one.
    image(kPicture1);
    text("背景板的配色请参照这张：\n");
    image(kPicture2);
    text("有问题在讨论里说。");
    return JTDescriptionViewController::commentFromContent(items);
}

// The screen is pushed over an empty root, not made the root itself, so that it has something to
// go back to. Both steps run without animation, and topOf() finds the screen right afterwards.
void openOnNav(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("发布会筹备");
    auto nav = ui::NavigationController::create(root);
    // The app's bar: the skin colour with white titles, as the task list has it.
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    nav->pushViewController(screen, false);
}

// Answers null when the window's root is no navigation controller; callers cast the result
// dynamically, which passes null on, and test it once.
std::shared_ptr<ui::ViewController> topOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? nav->topViewController() : nullptr;
}

// The description link must be filled by now, because calling an empty std::function throws. The
// temporary comment string lives until the whole statement ends, so its c_str() stays valid during
// the calls.
void openDescription(ui::Window& window, bool empty)
{
    ensureUser();
    ensurePictures();
    openOnNav(window,
        TaskDetailLinks::shared().description(
            standInTask("10001", empty ? "" : standInComment().c_str())));
}

}  // namespace

void registerTaskDetailScreens(ScreenRegistry& registry)
{
    // Comes before the entries because several of them open their screen through TaskDetailLinks.
    installTaskDetailLinks();
    registry.add({ "task-description", "a task's description with text and two pictures",
        [](ui::Window& window) { openDescription(window, false); }, nullptr });
    // Opens exactly like the entry above; the second function then finds the shown screen and
    // switches it to editing. Entries with nothing to do after opening pass nullptr there.
    registry.add({ "task-description-edit", "a task's description in the full-screen editor",
        [](ui::Window& window) { openDescription(window, false); },
        [](ui::Window& window) {
            if (auto s = std::dynamic_pointer_cast<JTDescriptionViewController>(topOf(window)))
                s->edit();
        } });
    registry.add({ "task-description-empty", "a task without a description: the editor at once",
        [](ui::Window& window) { openDescription(window, true); }, nullptr });
    registry.add({ "task-members", "a task's member picker as its creator sees it",
        [](ui::Window& window) {
            // ensureUser() comes second, so the corp ID ends up as kCorp whatever the fixture set.
            ensureColleagues();
            ensureUser();
            auto task = standInTask("10001", "");
            // Narrows the three members of standInTask() to two, which leaves 10003 as a colleague
            // who is not yet in the task.
            task->membersID = foundation::Value(
                foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
            openOnNav(window, TaskDetailLinks::shared().members(task));
        },
        [](ui::Window& window) {
            // The picker lists on its data queue: the picture waits for that listing.
            auto screen = std::dynamic_pointer_cast<JTMemberViewController>(topOf(window));
            // The wait is bounded and its result ignored: when the limit passes, the entry goes on
            // with whatever the picker shows by then.
            if (screen)
                (void)ScreenRegistry::waitUntil([&] { return !screen->model().isBusy(); }, 5);
        } });
    registry.add({ "task-members-delete", "the delete list of a task's members",
        [](ui::Window& window) {
            ensureColleagues();
            ensureUser();
            // Created directly from member ids, as TaskDetailLinks has no link for this screen and
            // no task object is needed.
            openOnNav(window,
                JTDeleteMemberViewController::create("10001", { "10001", "10002", "10003" }));
        },
        nullptr });
    registry.add({ "task-settings-creator", "a task's settings as its creator sees them",
        [](ui::Window& window) {
            ensureUser();
            // This entry and the next differ only in the task's creator: here it equals the user
            // ensureUser() sets up, there it is 10002, so the same screen appears in its two
            // roles.
            openOnNav(window, JTTaskSettingViewController::create(standInTask("10001", "")));
        },
        nullptr });
    registry.add({ "task-settings-member", "a task's settings as a member sees them",
        [](ui::Window& window) {
            ensureUser();
            openOnNav(window, JTTaskSettingViewController::create(standInTask("10002", "")));
        },
        nullptr });
}
