// Seeded conversations for the chat screen opened by name. The rows are written to the
// signed-in fixture user's store once, so reopening shows the same rows and no duplicates.
#include "app/UI/chat/internal/ChatVCScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace chatvcscreens {
namespace {

// The part before the underscore is the same "10003" that the one-to-one session carries as its
// contacterID; keep the two in step.
constexpr const char* kPeer = "10003_1001";
constexpr const char* kGroup = "g2001@group.orbalt.test";
constexpr std::int64_t kTime = 1'700'000'000;

// Builds one message between the signed-in user and the peer or group. `at` is the offset in
// seconds from kTime and also becomes the guid, so it must differ between the rows of one
// conversation. IDs and times are constants, which gives the store identical rows on each seeding.
std::shared_ptr<MessageModel> row(const std::string& id, bool incoming, std::int64_t fileType,
    std::string msg, std::int64_t at, bool group)
{
    auto m = MessageModel::create();
    std::string me = chatbubble::myIMUserName();
    std::string peer = group ? kGroup : kPeer;
    m->messageID = "seed-" + id;
    m->guid = std::to_string(at);
    m->from = incoming ? peer : me;
    m->to = incoming ? me : peer;
    // In a group the other end of the message is the group itself, so the person who wrote it has
    // to be named separately.
    if (group) {
        m->chatType = MessageModel::kChatGroup;
        m->sendUserName = incoming ? kPeer : me;
    }
    m->fileType = fileType;
    m->msg = std::move(msg);
    m->isRead = true;
    m->timeStamp = kTime + at;
    return m;
}

// Draws a small landscape and saves it as a JPEG in the conversation's folder. An existing file is
// left as it is, and when there is no folder or it cannot be made the picture is skipped without
// an error.
void writePicture(const std::string& sessionID, const std::string& name)
{
    auto folder = chatbubble::conversationFolder(sessionID);
    if (!folder)
        return;
    auto& files = foundation::FileManager::defaultManager();
    auto path = std::filesystem::path(*folder) / name;
    if (files.fileExists(path) || !files.createDirectory(*folder))
        return;
    // At scale 2 the 160 by 120 canvas gives 320 by 240 pixels; the picture's row states the size
    // in points.
    ui::ImageContext context({ 160, 120 }, 2);
    auto& g = context.context();
    g.fillRect({ 0, 0, 160, 120 }, ui::Color { 0.55, 0.78, 0.93, 1 });
    g.fillEllipse({ 100, 14, 28, 28 }, ui::Color { 1, 0.85, 0.3, 1 });
    g.fillPolygon({ { 0, 120 }, { 56, 54 }, { 96, 90 }, { 120, 66 }, { 160, 120 } },
        ui::Color { 0.3, 0.6, 0.35, 1 });
    if (auto jpeg = context.makeImage()->encodeJPEG(0.9))
        (void)files.writeAtomically(path, *jpeg);
}

// The seeded voice as if it had been fetched: its AMR and WAV in the conversation folder and
// the cache's entry, without which a received voice shows no wave and does not play.
void writeVoice(const std::string& sessionID, const MessageModel& message, int seconds)
{
    auto files = chatbubble::voiceFilesFor(message, sessionID);
    if (!files || chatbubble::isVoiceFetched(*files))
        return;
    (void)chatbubble::storeFetchedTone(*files, seconds, 220, 8000);
}

std::shared_ptr<JTSessionInfo> seed(bool group)
{
    // Comes before any row is built, because the rows take their own side from myIMUserName() and
    // go to the fixture user's store.
    contactsinternal::ensureFixture();
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = group ? kGroup : kPeer;
    s->buddyID = s->sessionID;
    s->contacterID = group ? "" : "10003";
    s->sessionName = group ? "橙子研发群" : "王五";
    s->sessionType = group ? 1 : 0;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // Without a store the session is still returned, so the screen can open, only with nothing
    // seeded.
    if (!store)
        return s;
    writePicture(s->sessionID, "seed-picture.jpg");
    std::vector<std::shared_ptr<MessageModel>> rows;
    rows.push_back(row("1", true, MessageModel::kText, "明天上午十点在三楼开会[微笑]", 0, group));
    rows.push_back(row("2", false, MessageModel::kText, "好的，我会准时到。", 20, group));
    rows.push_back(row("3", true, MessageModel::kText,
        "会议材料已经发到邮箱了，请提前看一下，有问题随时找我。", 200, group));
    auto picture = row("4", false, MessageModel::kPicture, "", 230, group);
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    // Must be the name passed to writePicture above, as the row refers to the file by name only.
    picture->imageChatData->imageName = "seed-picture.jpg";
    picture->imageChatData->width = "160";
    picture->imageChatData->height = "120";
    rows.push_back(picture);
    auto voice = row("5", true, MessageModel::kVoice, "", 400, group);
    voice->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
    voice->chatVoiceData->voiceName = "seed-voice.amr";
    voice->chatVoiceData->duration = "7";
    // Called once the voice data is filled in, since the file paths are worked out from the
    // message. The 7 seconds match the duration text set above, so the tone and the label agree.
    writeVoice(s->sessionID, *voice, 7);
    rows.push_back(voice);
    rows.push_back(row("6", false, MessageModel::kText, "收到[得意]", 420, group));
    (void)store->updateMessageTable(rows);
    (void)store->updateSessionTable({ s });
    // The caller gets the session even if storing the rows or the session failed, as both results
    // are dropped.
    return s;
}

// Puts a plain titled screen at the root and pushes the chat on top, so the chat has a screen to
// go back to. The push is not animated, which leaves no transition under way when a stage function
// runs next.
void open(ui::Window& window, bool group)
{
    auto session = seed(group);
    auto list = std::make_shared<ui::ViewController>();
    list->setTitle("消息");
    auto nav = ui::NavigationController::create(list);
    colorex::setNavigationBarBackGroundColor(*nav, contactsinternal::skinColor("bgcor6"), false);
    window.setRootViewController(nav);
    nav->pushViewController(
        JTChatVC::create(JTSessionInfo::createWithSession(*session), JTChatBridge::instant()),
        false);
}

// Null when the root is not a navigation controller or another screen is on top; the stage
// functions then leave the window as it is.
std::shared_ptr<JTChatVC> chatIn(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTChatVC>(nav->topViewController()) : nullptr;
}

}  // namespace

void openChat(ui::Window& window)
{
    open(window, false);
}
void openGroupChat(ui::Window& window)
{
    open(window, true);
}

// Waits for background work first and drains the main loop second, because finished work may have
// queued its results there. In the opposite order those results would still be waiting on return.
void settle(ui::Window&)
{
    (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
    foundation::RunLoop::main().drain();
}

void stageKeyboard(ui::Window& window)
{
    settle(window);
    auto chat = chatIn(window);
    if (!chat)
        return;
    auto bar = chat->toolbar();
    // Done before any text is set, so the bar is already in its input mode when it is measured.
    bar->switchInputType(1);
    std::string text;
    // The text grows by one piece per pass and the bar is resized after each, so it reaches its
    // final height in steps, as it would while someone types.
    for (const char* line : { "明天上午十点在三楼开会，", "请大家准时参加。",
             "议程：上周回顾，本周计划，", "项目进度与风险。" }) {
        text += line;
        bar->inputTextView()->setText(text);
        bar->refreshToolbarSize();
    }
}

// Settles first, so the pad opens over a conversation whose queued work has been handled.
void stageActionPad(ui::Window& window)
{
    settle(window);
    if (auto chat = chatIn(window))
        chat->showActionPad();
}

void stageVoicePlaying(ui::Window& window)
{
    settle(window);
    auto chat = chatIn(window);
    if (!chat)
        return;
    // The row's cell is asked for below, so the table has to be laid out by then.
    window.layoutIfNeeded();
    const auto& messages = chat->model()->messages();
    // The index in the model serves directly as the row in section 0, which holds as long as the
    // table shows one row per message in the same order.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i]->fileType != MessageModel::kVoice)
            continue;
        // The bubble's own tap, as the user's finger gives it.
        auto cell = std::dynamic_pointer_cast<JTChatMessageAudioCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, static_cast<long>(i) }));
        if (cell)
            cell->playAudioAction();
        // Stops at the first voice message, even if its row had no cell to tap, so at most one
        // voice is started.
        return;
    }
}

}  // namespace chatvcscreens
