// The conversation list opened by name: the list over stand-in conversations (every kind of
// row, badges, a mention, the network row and the work circle's badge), the kick-off alert over
// it, and a pile of five urgent letters.
#include "app/UI/conversations/internal/ConversationScreenParts.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/internal/SessionListDemo.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <string>

namespace {

using sessionlistdemo::listOf;
using sessionlistdemo::openList;

// The list as it looks offline, with eight unread work-circle notices.
void openOffline(ui::Window& window)
{
    // The view is requested for its effect alone, before the engine is used.
    auto list = openList(window);
    (void)list->view();
    list->engine()->updateWithReachability(foundation::NetworkStatus::NotReachable);
    // The two counts, 5 and 3, add up to the eight notices.
    list->workCircleUnreadArrived(JTWorkCircleUnread { 5, 3 });
}

// Builds each letter as the JSON text of a message and hands it to the list's engine, one after
// another. Does nothing when the window has no list or the list has no engine.
void popFiveLetters(ui::Window& window)
{
    auto list = listOf(window);
    if (!list || !list->engine())
        return;
    const char* texts[] = { "今天下班前请提交周报", "明早九点客户来访，请准时到会议室",
        "合同已盖章，请尽快寄出", "服务器例行维护改到今晚十点", "请确认年会节目名单" };
    // Read once, so all five letters carry the same time. It is in whole seconds for timeStamp and
    // multiplied for create_time, which is in milliseconds: 1700000000 becomes 1700000000000.
    auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
    int n = 0;
    for (const char* text : texts) {
        foundation::Dictionary inner;
        inner.set("type", foundation::Value("text"));
        inner.set("content", foundation::Value(text));
        foundation::Dictionary body;
        // Counts up before use, giving demo-1 to demo-5, so no two letters share an id.
        body.set("jid", foundation::Value("demo-" + std::to_string(++n)));
        body.set("create_time", foundation::Value(now * 1000));
        // The content is itself JSON, stored as a string inside the outer JSON, so a reader has to
        // parse twice. If writing fails, the string is empty.
        body.set("content", foundation::Value(foundation::Json::write(inner).value_or("")));
        // One member is listed as unread, and the read list is present but empty.
        body.set(
            "unread_members", foundation::Value(foundation::Array { foundation::Value("10001") }));
        body.set("read_members", foundation::Value(foundation::Array {}));
        // A new model for each letter, so filling in the next one cannot alter one already handed
        // over.
        auto letter = MessageModel::create();
        letter->from = sessionlistdemo::kLetterSenderID;
        letter->attribute = "jimao";
        letter->timeStamp = now;
        letter->msg = foundation::Json::write(body).value_or("");
        list->engine()->popUpJMXMessage(letter);
    }
}

}  // namespace

void registerConversationListScreens(ScreenRegistry& registry)
{
    // openOffline does all the work for this screen, so the second function is left null.
    registry.add({ "conversations",
        "the messages tab offline: pinned, group with a mention, mail, system and gateway rows",
        openOffline, nullptr });
    registry.add({ "conversations-kickoff", "the messages tab with the kick-off alert",
        [](ui::Window& window) { (void)openList(window)->view(); },
        [](ui::Window& window) {
            // The list is looked up again from the window because the two functions share no
            // state, and it is tested since the lookup can come back empty.
            if (auto list = listOf(window); list && list->engine())
                list->engine()->kickOffAlert();
        } });
    // Opens the plain list, without the offline state; the letters come from the second function.
    registry.add({ "conversations-letters", "the messages tab under five urgent letters",
        [](ui::Window& window) { (void)openList(window)->view(); }, popFiveLetters });
}
