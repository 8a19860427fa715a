// Fixture data only: the gallery writes its own picture into the conversation folder and marks
// its received voice as fetched, so every bubble shows its finished look without a server.
#include "app/UI/chat/ChatBubbleGallery.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <filesystem>

namespace {

// Also the session ID of the one-to-one conversation, so the messages and their session name the
// same peer.
constexpr const char* kPeer = "10003_1001";
// One fixed time for all messages, so the time rows do not depend on the clock.
constexpr std::int64_t kTime = 1'500'000'000;

// Makes the gallery usable without a sign-in. A user who is already signed in is left as is, and
// the fixtures then use that user's name. It has to run before the first message is built, because
// message() reads the user's IM name.
void ensureUser()
{
    if (!chatbubble::myUserID().empty())
        return;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
}

// Builds the part every fixture shares; the callers add the picture, voice, title or attribute
// afterwards. The direction is expressed only through `from` and `to`, so a caller that needs
// another sender overwrites them.
std::shared_ptr<MessageModel> message(bool incoming, std::int64_t fileType, std::string msg,
    std::int64_t state = 0, std::string id = {})
{
    auto m = MessageModel::create();
    std::string me = chatbubble::myIMUserName();
    m->from = incoming ? kPeer : me;
    m->to = incoming ? me : kPeer;
    m->fileType = fileType;
    m->msg = std::move(msg);
    m->msgSendState = state;
    m->timeStamp = kTime;
    // Without an ID the message keeps whatever create() gave it. The gallery passes fixed IDs, so
    // a recorded call can be matched to its bubble.
    if (!id.empty())
        m->messageID = std::move(id);
    return m;
}

// Draws at scale 2, so 300 by 200 points give a bitmap of 600 by 400 pixels. The shapes are placed
// by fractions of the size and fit both the wide and the tall picture.
std::shared_ptr<ui::Image> fixturePicture(double w, double h)
{
    ui::ImageContext context({ w, h }, 2);
    auto& g = context.context();
    g.fillRect({ 0, 0, w, h }, ui::Color { 0.55, 0.78, 0.93, 1 });
    g.fillPolygon({ { 0, h }, { w * 0.35, h * 0.45 }, { w * 0.6, h * 0.75 }, { w * 0.75, h * 0.55 },
                      { w, h } },
        ui::Color { 0.3, 0.6, 0.35, 1 });
    // Both diameters come from the height, which keeps the sun round at any aspect ratio: for 300
    // by 200 it is 40 by 40 at (210, 24).
    g.fillEllipse({ w * 0.7, h * 0.12, h * 0.2, h * 0.2 }, ui::Color { 1, 0.85, 0.3, 1 });
    return context.makeImage();
}

void writeOwnPicture(const std::string& sessionID, const std::string& name)
{
    auto folder = chatbubble::conversationFolder(sessionID);
    if (!folder)
        return;
    auto& files = foundation::FileManager::defaultManager();
    auto path = std::filesystem::path(*folder) / name;
    // A picture from an earlier run is kept. Otherwise the folder has to exist before the write,
    // so a failure to create it ends the attempt.
    if (files.fileExists(path) || !files.createDirectory(*folder))
        return;
    if (auto jpeg = fixturePicture(150, 200)->encodeJPEG(0.9))
        (void)files.writeAtomically(path, *jpeg);
}

// Puts a two-byte entry into the voice cache under the message's file name; it only marks the
// voice as present and holds no playable sound. The message needs its voice data first, because
// the file name is derived from it. If no files can be derived, nothing is stored.
void markVoiceFetched(const MessageModel& m, const std::string& sessionID)
{
    if (auto files = chatbubble::voiceFilesFor(m, sessionID)) {
        (void)chatbubble::voiceCache(files->folder)
            ->setObject(foundation::Value(foundation::Data { '#', '!' }), files->name,
                chatbubble::kVoiceCacheSeconds);
    }
}

// The name and size go into the JSON unescaped, so they must not contain quotes or backslashes.
// The name is also part of the ID: "a.pdf" gives "f-a.pdf".
std::string fileBody(const std::string& name, const std::string& size)
{
    return "{\"id\":\"f-" + name + "\",\"name\":\"" + name + "\",\"size_string\":\"" + size
        + "\",\"bytes\":2048,\"is_dir\":false,\"thumb_exist\":true}";
}

}  // namespace

// Recording delegate -----------------------------------------------------------------------------

void ChatBubbleRecordingDelegate::record(std::string call)
{
    // Stored before the callback runs, so a listener that looks at `calls` already finds the new
    // entry at the end.
    calls.push_back(call);
    if (onCall)
        onCall(calls.back());
}

void ChatBubbleRecordingDelegate::showActionDelegate(const std::shared_ptr<MessageModel>& m)
{
    // Entries end in the fixture's message ID, so this call on the first bubble reads
    // "actions:text-in".
    record("actions:" + m->messageID);
}

void ChatBubbleRecordingDelegate::copyMessage(const std::shared_ptr<MessageModel>& m)
{
    record("copy:" + m->messageID);
}

void ChatBubbleRecordingDelegate::forwardMessage(const std::shared_ptr<MessageModel>& m)
{
    record("forward:" + m->messageID);
}

void ChatBubbleRecordingDelegate::removeMessage(const std::shared_ptr<MessageModel>& m)
{
    record("remove:" + m->messageID);
}

// The rectangle is left out of the record, so a test can check which picture was opened but not
// from where.
void ChatBubbleRecordingDelegate::showImageBrowserWithMessageModel(
    const std::shared_ptr<MessageModel>& m, const ui::Rect&)
{
    record("browser:" + m->messageID);
}

// Gallery ----------------------------------------------------------------------------------------

ChatBubbleGalleryViewController::ChatBubbleGalleryViewController()
    : delegate_(std::make_shared<ChatBubbleRecordingDelegate>())
{
}

void ChatBubbleGalleryViewController::viewDidLoad()
{
    // Comes first because the messages and the side they appear on depend on the current user.
    ensureUser();
    auto root = view();
    root->setBackgroundColor(ui::Color::white(0.94));
    ui::Rect bounds = ui::Screen::bounds();
    double w = bounds.width();

    last_ = std::make_shared<ui::Label>();
    last_->setFrame({ 0, 0, w, 24 });
    last_->setFont(ui::Font::system(12));
    last_->setTextAlignment(ui::TextAlignment::Center);
    last_->setText("—");
    root->addSubview(last_);
    // recorder() hands the delegate out, so it may outlive this screen; the weak pointer keeps its
    // callback from holding the label or using a freed one.
    std::weak_ptr<ui::Label> label = last_;
    delegate_->onCall = [label](const std::string& call) {
        if (auto l = label.lock())
            l->setText(call);
    };

    // Starts below the 24-point label and is shorter by the same amount, so its bottom edge meets
    // the screen's.
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 24, w, bounds.height() - 24 });
    root->addSubview(scroll_);

    auto single = std::make_shared<JTSessionInfo>();
    single->sessionID = kPeer;
    auto group = std::make_shared<JTSessionInfo>();
    group->sessionID = "g2001";
    group->sessionType = 1;
    // Has to be on disk before the failed picture's size is asked for and its cell is created
    // further down.
    writeOwnPicture(single->sessionID, "gallery-own.jpg");

    double y = 0;
    // Stacks the cells by a running `y`: after rows of 60 and 44 points the next one starts at
    // 104. `rows_` gets them in the same order, so an index there is the position on the screen.
    // The lambda holds locals by reference and must not be kept beyond this method.
    auto add = [&](const std::shared_ptr<ui::View>& cell, double height) {
        cell->setFrame({ 0, y, w, height });
        scroll_->addSubview(cell);
        rows_.push_back(cell);
        y += height;
    };
    // The cells get the delegate through weak pointers, one for each protocol; the member
    // `delegate_` is what keeps it alive.
    auto d = delegate_;
    std::weak_ptr<JTChatMessageTextCellDelegate> textD = d;
    auto text = [&](const std::shared_ptr<MessageModel>& m, const std::shared_ptr<JTSessionInfo>& s,
                    bool time) {
        bool left = chatbubble::isLeftMessage(*m);
        // The height is measured from the same message, side, width and time row the cell is
        // created with. If they differed, the bubble would be clipped or leave a gap. A shown time
        // row counts 20 points, a hidden one 0.
        auto g = JTChatMessageTextCell::measure(*m, left, s->isGroup(), time ? 20 : 0, w);
        add(JTChatMessageTextCell::create(JTChatMessageTextCell::kIdentifier, m, s, time, textD),
            g.rowHeight);
    };
    text(message(true, 0, "你好，今天下午三点开会[微笑]，地址见 www.example.com", 0, "text-in"),
        single, true);
    text(message(false, 0, "收到，电话 138 0000 0001", 0, "text-sent"), single, false);
    // Send state 1 is a message still on its way and 2 one that failed, as the two texts say.
    text(message(false, 0, "正在发送的消息", 1, "text-sending"), single, false);
    text(message(false, 0, "发送失败的消息", 2, "text-failed"), single, false);
    // Built as an own message and then readdressed: in a group `from` is the group and `to` the
    // user, while the member who wrote it stands in `sendUserName`.
    auto inGroup = message(false, 0, "群里的一条消息", 0, "text-group-in");
    inGroup->from = "g2001@group.orbalt.test";
    inGroup->to = chatbubble::myIMUserName();
    inGroup->sendUserName = kPeer;
    text(inGroup, group, true);

    std::weak_ptr<JTChatMessageImageCellDelegate> imageD = d;
    auto picIn = message(true, 1, "", 0, "picture-in");
    picIn->imageChatData = std::make_shared<ChatImageDataModel>();
    picIn->imageChatData->width = "300";
    picIn->imageChatData->height = "200";
    picIn->imageChatData->imageName = "gallery-in.jpg";
    auto picCell = JTChatMessageImageCell::create(
        JTChatMessageImageCell::kIdentifier, picIn, single, true, imageD);
    // The picture is set by hand, so the bubble looks finished without a download. It has the 300
    // by 200 size that the message states and the row is measured with.
    picCell->contentImageView()->setImage(fixturePicture(300, 200));
    // The extra 20 points equal the height the text rows count for a shown time row.
    add(picCell, JTChatMessageImageCell::measure({ 300, 200 }, true, true, w).rowHeight + 20);
    auto picOwn = message(false, 1, "", 2, "picture-failed");
    picOwn->imageChatData = std::make_shared<ChatImageDataModel>();
    picOwn->imageChatData->imageName = "gallery-own.jpg";
    // This message names its file but states no width or height, so the size is asked for with the
    // session whose folder holds the picture written above.
    auto ownSize = JTChatMessageImageCell::sourceSize(*picOwn, false, single->sessionID);
    add(JTChatMessageImageCell::create(
            JTChatMessageImageCell::kIdentifier, picOwn, single, false, imageD),
        JTChatMessageImageCell::measure(ownSize, false, false, w).rowHeight);

    std::weak_ptr<JTChatMessageAudioCellDelegate> audioD = d;
    auto voice = [&](bool incoming, const std::string& seconds, std::int64_t state,
                     const std::string& id, const std::shared_ptr<JTSessionInfo>& s) {
        auto m = message(incoming, 2, "", state, id);
        // Received voices start unread and own ones read, so both looks appear.
        m->isRead = !incoming;
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        m->chatVoiceData->voiceName = id + ".amr";
        m->chatVoiceData->duration = seconds;
        // Runs after the voice name is set, which the cache entry needs, and before the cell is
        // created, so the cell can find the voice as fetched.
        if (incoming)
            markVoiceFetched(*m, s->sessionID);
        auto g = JTChatMessageAudioCell::measure(seconds, incoming, s->isGroup(), 0, w);
        add(JTChatMessageAudioCell::create(
                JTChatMessageAudioCell::kIdentifier, m, s, false, audioD),
            g.rowHeight);
    };
    voice(true, "5", 0, "voice-in", single);
    voice(false, "42", 2, "voice-failed", single);
    voice(true, "12", 0, "voice-group-in", group);

    std::weak_ptr<JTChatMessageFileCellDelegate> fileD = d;
    auto file = [&](bool incoming, const std::string& name, std::int64_t state) {
        auto m = message(incoming, 0, fileBody(name, "2.4MB"), state, "file-" + name);
        // The file type stays 0 as for plain text; the attribute is what sets a file message
        // apart. The card below does the same with its own attribute.
        m->attribute = "cloud_file";
        // Parsed from the message's own body, so the measured height belongs to the same name and
        // size the cell is given.
        auto model = JTChatMessageFileCell::fileModelFromBody(m->msg);
        auto g = JTChatMessageFileCell::measure(model.get(), incoming, 0, w);
        add(JTChatMessageFileCell::create(
                JTChatMessageFileCell::kIdentifier, m, single, false, fileD),
            g.rowHeight);
    };
    file(true, "季度报告.pdf", 0);
    file(false, "预算.xlsx", 1);

    std::weak_ptr<JTChatMessageRichTextCellDelegate> cardD = d;
    auto card = [&](bool incoming, std::int64_t state, bool time) {
        auto m = message(incoming, 0,
            R"({"subject":"新版本发布：消息、通讯录和任务的改进","preview":"www.example.com/news","picture":""})",
            state, incoming ? "card-in" : "card-own");
        m->attribute = "richText";
        // Measured from the parsed body, not from a separate copy of the texts, so a changed
        // subject or preview changes the row height with it.
        auto g = JTChatMessageRichTextCell::measure(
            JTChatMessageRichTextCell::cardFromBody(m->msg), incoming, time ? 20 : 0, w);
        add(JTChatMessageRichTextCell::create(
                JTChatMessageRichTextCell::kIdentifier, m, single, time, cardD),
            g.rowHeight);
    };
    card(true, 0, true);
    card(false, 0, false);

    auto change = message(true, 7, "王五加入了群聊", 0, "group-change");
    // The cell is created with its time row, hence the 20 in the measuring call; the two must
    // change together.
    add(JTChatMessageGroupChangeCell::create(
            JTChatMessageGroupChangeCell::kIdentifier, change, true),
        JTChatMessageGroupChangeCell::measure(change->msg, 20, w).rowHeight);

    auto notice = message(true, 14, "本周五下午全体员工大会，请准时参加。", 0, "announcement");
    // Set before measuring, because measure() takes the whole message and the title is part of it.
    notice->title = "全体员工大会";
    add(JTChatMessageAnnouncementCellTableViewCell::create(
            JTChatMessageAnnouncementCellTableViewCell::kIdentifier, notice),
        JTChatMessageAnnouncementCellTableViewCell::measure(*notice, w).rowHeight);

    std::weak_ptr<JTVoiceTableViewCellDelegate> callD = d;
    auto call = [&](bool incoming, const std::string& msg, const std::string& id) {
        auto m = message(incoming, 15, msg, 0, id);
        // As with the voices, a received call is unread and an own one read.
        m->isRead = !incoming;
        auto g = JTVoiceTableViewCell::measure(*m, incoming, false, 0, w);
        add(JTVoiceTableViewCell::create(
                JTVoiceTableViewCell::kIdentifier, m, single, false, callD),
            g.rowHeight);
    };
    call(true, "未接通", "call-missed");
    call(false, "通话时长 01:12", "call-done");

    // After the last row `y` is the sum of all heights; 10 points more keep the last bubble off
    // the bottom edge when scrolled to the end.
    scroll_->setContentSize({ w, y + 10 });
}
