// The task discussion opened by name, over a task seeded into the fixture user's task store:
// entries of every kind (text with an emoticon, voice, picture, a run of system entries, one
// still sending and one failed), a quoted chat message and two members. Seeding happens once,
// so reopening shows the same rows. Without a server the entry sync fails at once and the
// stored entries show, as they would offline.
#include "app/UI/tasks/internal/TaskScreenParts.h"

#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "app/tasks/JTTaskDAO.h"

#include "platform/device/AudioRecorder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/Json.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <string>

namespace {

// Every screen except the archived one opens this task, so they all show the same stored rows. The
// archived task has its own id and is seeded separately.
constexpr const char* kTask = "9301";
constexpr const char* kArchivedTask = "9302";
constexpr const char* kPicture = "demo-task-picture.jpg";

// Gives whole milliseconds as decimal text, the form the task and entry times are stored in:
// 1700000000 becomes "1700000000000". The cast drops any fraction of a millisecond.
std::string millis(double seconds)
{
    return std::to_string(static_cast<long long>(seconds * 1000));
}

// Builds one entry in memory; `seed` stores the whole list. The status id joins the task id and
// `n`, as in "9301-demo-4", so `n` must be unique within a task. An empty `state` is an ordinary
// entry, "1" one still being sent and "2" one that failed.
std::shared_ptr<JTTaskStatusInfo> entry(const std::string& task, int n, const char* creator,
    const char* type, const char* contentType, std::string content, double at,
    const char* state = "")
{
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusID = task + "-demo-" + std::to_string(n);
    s->taskID = task;
    s->creatorID = creator;
    s->statusType = type;
    s->contentType = contentType;
    s->content = std::move(content);
    s->createTime = millis(at);
    s->localStatus = state;
    s->isRead = "1";
    return s;
}

// Puts a drawn picture into the media cache under the very string that entry 6 carries as its
// content. The two strings are built separately, so a change to one must be made to the other.
void writePicture()
{
    auto cache = JTTaskLogic::mediaCache();
    if (!cache)
        return;
    const std::string key = std::string(kPicture) + "?h=300.000000&w=400.000000";
    if (cache->containsKey(key))
        return;
    // At scale 2, 200 by 150 points make 400 by 300 pixels, the width and height named in the key.
    ui::ImageContext context({ 200, 150 }, 2);
    auto& g = context.context();
    g.fillRect({ 0, 0, 200, 150 }, ui::Color { 0.55, 0.78, 0.93, 1 });
    g.fillEllipse({ 130, 18, 34, 34 }, ui::Color { 1, 0.85, 0.3, 1 });
    g.fillPolygon({ { 0, 150 }, { 70, 66 }, { 120, 112 }, { 150, 84 }, { 200, 150 } },
        ui::Color { 0.3, 0.6, 0.35, 1 });
    if (auto jpeg = context.makeImage()->encodeJPEG(0.9))
        (void)cache->setObject(foundation::Value(*jpeg), key);
}

// Answers the stored task if there is one, otherwise builds and stores it with its picture and
// entries. Null means that the store could not be opened.
std::shared_ptr<JTTaskInfo> seed(const char* id, bool archived)
{
    contactsinternal::ensureFixture();
    auto store = JTTaskDAO::createWithUserID("10001");
    if (!store)
        return nullptr;
    // This return skips the picture and the entries too, so an edit to the data below shows only
    // in a store that does not hold the task yet.
    if (auto stored = store->taskWithID(id))
        return stored;
    // The clock is read once and cut to a whole second, so the distances between all the times
    // below are exact.
    const double now = std::floor(foundation::Clock::shared()->now());
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = id;
    task->corpID = "1001";
    task->creatorID = "10001";
    task->name = archived ? "年度总结材料" : "发布会筹备";
    task->createTime = millis(now - 3 * 86400);
    task->updateTime = millis(now - 600);
    task->deadLine = millis(now + 2 * 86400);
    task->category = archived ? "4" : "0";
    task->membersID = foundation::Value(
        foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
    task->comment
        = "[{\"type\":\"text\",\"content\":\"场地、嘉宾名单和物料清单本周五前定下来。\"}]";
    foundation::Dictionary quoted;
    // The quoted message is a day older than the task, which was created three days ago. Its time
    // is a JSON number, while the task's own times are text.
    quoted.set("time", foundation::Value(static_cast<long long>((now - 4 * 86400) * 1000)));
    quoted.set("createId", foundation::Value("10002"));
    quoted.set("content", foundation::Value("发布会定在下月十号，大家看看需要准备什么[微笑]"));
    quoted.set("content_type", foundation::Value("text"));
    foundation::Dictionary quote;
    quote.set("type", foundation::Value("message"));
    quote.set("list", foundation::Value(foundation::Array { foundation::Value(quoted) }));
    task->quote = foundation::Json::write(foundation::Value(quote)).value_or("");
    task->quoteType = "2";
    (void)store->addOrUpdateTasks({ task });

    writePicture();
    // Oldest first, from the moment the task was created to a minute ago. Entries 1, 2, 3 and 7
    // have status type "1", the system kind, and hold a short number instead of readable text.
    JTTaskDAO::Statuses list {
        entry(id, 1, "10001", "1", "text", "0", now - 3 * 86400),
        entry(id, 2, "10001", "1", "text", "3", now - 3 * 86400 + 60),
        entry(id, 3, "10001", "1", "text", "7", now - 3 * 86400 + 120),
        entry(id, 4, "10002", "0", "text", "我来负责场地，明天去看两个备选[微笑]", now - 86400),
        entry(id, 5, "10002", "0", "audio", "https://files.orbalt.test/demo/voice.amr?l=7",
            now - 7200),
        entry(id, 6, "10001", "0", "picture", std::string(kPicture) + "?h=300.000000&w=400.000000",
            now - 3600),
        entry(id, 7, "10001", "1", "text", "5", now - 1800),
        entry(id, 8, "10001", "0", "text",
            "嘉宾名单我整理好了，一共二十三位，已经发到群里，请大家确认有没有遗漏。", now - 900),
        entry(id, 9, "10001", "0", "text", "物料清单稍后补上", now - 120, "2"),
        entry(id, 10, "10001", "0", "text", "正在发送的一条", now - 60, "1"),
    };
    // Thirty seconds old, this system entry becomes the newest one of the archived task.
    if (archived)
        list.push_back(entry(id, 11, "10001", "1", "text", "6", now - 30));
    (void)store->addTaskStatusList(list);
    return task;
}

// Puts a plain titled controller under the discussion, so the navigation stack has a screen to go
// back to. The push is not animated, and `screenIn` later finds the discussion as the top
// controller.
void open(ui::Window& window, const char* id, bool archived)
{
    auto task = seed(id, archived);
    auto list = std::make_shared<ui::ViewController>();
    list->setTitle("事儿");
    auto nav = ui::NavigationController::create(list);
    window.setRootViewController(nav);
    auto screen = JTTaskChatViewController::create();
    screen->setTask(task);
    nav->pushViewController(screen, false);
}

// Null when the root is not a navigation controller or when another screen is on top.
std::shared_ptr<JTTaskChatViewController> screenIn(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTTaskChatViewController>(nav->topViewController())
               : nullptr;
}

// The entries come from the load queue: the picture waits for them (a few seconds at most).
std::shared_ptr<JTTaskChatViewController> loadedScreen(ui::Window& window)
{
    auto screen = screenIn(window);
    // The result of the wait is dropped: if the limit of 10 runs out, the caller still gets the
    // screen, with whatever it has loaded by then.
    if (screen)
        (void)ScreenRegistry::waitUntil([&] { return !screen->isLoading(); }, 10);
    return screen;
}

// Brings the input bar into one mode. A mode without a case leaves the bar as it loaded, and a
// screen without an input panel is left alone.
void stageMode(ui::Window& window, unsigned mode)
{
    auto screen = loadedScreen(window);
    if (!screen || !screen->inputPanel())
        return;
    auto bar = screen->inputPanel();
    switch (mode) {
    // Focus comes first, because the typed text goes to the first responder.
    case JTTaskChatInputView::Keyboard:
        (void)bar->textInputBar()->becomeFirstResponder();
        (void)window.typeText("明天上午十点碰一下[微笑]");
        break;
    case JTTaskChatInputView::EmotionPad:
        bar->emotionButtonDidTap();
        break;
    case JTTaskChatInputView::AdditionPad:
        bar->addButtonDidTap();
        break;
    case JTTaskChatInputView::Voice: {
        // Press and hold the microphone: this machine has no microphone, a tone stands in.
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
        auto mike = bar->audioTrigger()->mikeBtn();
        // The middle of the button in its own coordinates, (30, 30) for one of 60 by 60, converted
        // to those of the window, where the touch is made.
        ui::Point p = mike->convertPointTo(
            { mike->bounds().width() / 2, mike->bounds().height() / 2 }, nullptr);
        // No touch up follows, so the button is still held when this returns. The condition of the
        // wait below is always false, which makes it last its full 2.5.
        window.touchDown(1, p);
        // The panel starts recording after a moment of holding; let it run for a while.
        (void)ScreenRegistry::waitUntil([] { return false; }, 2.5);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Each screen has one function that opens it and one that brings it to the state to show. They
// share no variables: the second finds the discussion again through the window.
void registerTaskDiscussionScreens(ScreenRegistry& registry)
{
    registry.add({ "task-chat",
        "a task's discussion: header with a quoted message, every kind of entry, send states",
        [](ui::Window& window) { open(window, kTask, false); },
        [](ui::Window& window) { (void)loadedScreen(window); } });
    registry.add({ "task-chat-archived", "an archived task's discussion: no input bar, no settings",
        [](ui::Window& window) { open(window, kArchivedTask, true); },
        [](ui::Window& window) { (void)loadedScreen(window); } });
    registry.add({ "task-chat-renaming", "a task's discussion while its name is edited",
        [](ui::Window& window) { open(window, kTask, false); },
        [](ui::Window& window) {
            auto screen = loadedScreen(window);
            if (!screen || !screen->header())
                return;
            (void)screen->header()->taskNameField()->becomeFirstResponder();
            (void)window.typeText("（第二版）");
        } });
    // Indexed by the same number that `stageMode` compares with the input view's modes, so the
    // order here must follow those values and the loop must end at the last text.
    static const char* const kModes[] = { "at rest", "with the keyboard", "over the emoticon pad",
        "over the picture and camera pad", "while a voice is recorded" };
    for (unsigned mode = 0; mode <= 4; ++mode) {
        registry.add({ "task-chat-input-" + std::to_string(mode),
            std::string("a task's discussion with its input bar ") + kModes[mode],
            [](ui::Window& window) { open(window, kTask, false); },
            [mode](ui::Window& window) { stageMode(window, mode); } });
    }
}
