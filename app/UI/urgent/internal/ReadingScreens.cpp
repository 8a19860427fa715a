// Stand-in data for the reading screens: fixture letters in both directions, a voice stored as
// a fetch stores it (AMR, WAV and cache entry) so it shows ready, and three colleagues in the
// contacts store.
#include "app/UI/urgent/internal/ReadingScreens.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/UI/conversations/internal/SessionListLetterPile.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTJMXReadPopupView.h"
#include "app/UI/urgent/JTShowUnreadMemberView.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace urgentparts {

namespace {

constexpr const char* kPeer = "10003_1001";
constexpr const char* kGroup = "g2001";

void ensureUser()
{
    if (chatbubble::myUserID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    }
    auto contacts = JTContactsDatabase::create();
    if (!contacts)
        return;
    const char* people[][2]
        = { { "10001", "张伟" }, { "10002", "李娜" }, { "10003", "王强" }, { "10004", "刘洋" } };
    for (const auto& p : people) {
        if (contacts->getLocalContacterWithContactID(p[0]))
            continue;
        auto c = std::make_shared<JTContacter>();
        c->contacterID = p[0];
        c->corpID = 1001;
        c->name = p[1];
        (void)contacts->insertItemLocalContactData(c);
    }
}

std::string body(const std::string& type, const std::string& content, const std::string& duration,
    const foundation::Array& unread, const foundation::Array& read, std::int64_t created)
{
    foundation::Dictionary inner;
    inner.set("content", foundation::Value(content));
    inner.set("type", foundation::Value(type));
    if (!duration.empty())
        inner.set("duration", foundation::Value(duration));
    foundation::Dictionary letter;
    letter.set("jid", foundation::Value(7001));
    letter.set("corp_id", foundation::Value("1001"));
    letter.set("create_time", foundation::Value(created * 1000));
    letter.set("creator_id", foundation::Value("10003"));
    letter.set("module", foundation::Value("im_jimao"));
    letter.set("unread_members", foundation::Value(unread));
    letter.set("read_members", foundation::Value(read));
    letter.set("content", foundation::Value(foundation::Json::write(inner).value_or("")));
    return foundation::Json::write(foundation::Value(std::move(letter))).value_or("");
}

foundation::Array ids(std::initializer_list<const char*> list)
{
    foundation::Array a;
    for (const char* id : list)
        a.emplace_back(id);
    return a;
}

std::shared_ptr<MessageModel> letterMessage(bool incoming, const std::string& msg,
    const std::string& id, std::int64_t time, std::int64_t state = 0, bool group = false)
{
    auto m = MessageModel::create();
    std::string me = chatbubble::myIMUserName();
    m->from = incoming ? (group ? std::string(kGroup) : kPeer) : me;
    m->to = incoming ? me : (group ? std::string(kGroup) : kPeer);
    if (incoming && group)
        m->sendUserName = kPeer;
    m->attribute = "jimao";
    m->msg = msg;
    m->messageID = id;
    m->timeStamp = time;
    m->msgSendState = state;
    m->isRead = !incoming;
    return m;
}

// Stores a letter's voice as a fetch does (a tone of `seconds`), so its bubble or pop-up shows
// ready and plays without a server: the fetched check wants the WAV beside the cache entry.
void markFetched(
    const std::string& voiceName, const std::string& id, const std::string& session, int seconds)
{
    auto files = chatbubble::letterVoiceFilesFor(voiceName, id, session);
    if (!files || chatbubble::isVoiceFetched(*files))
        return;
    (void)chatbubble::storeFetchedTone(*files, seconds, 330, 6000);
}

std::shared_ptr<JTSessionInfo> conversation(bool group)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = group ? kGroup : kPeer;
    s->sessionType = group ? 1 : 0;
    s->sessionName = group ? "发布会筹备组" : "王强";
    return s;
}

// The gallery of letter bubbles, top to bottom.
class BubbleGallery : public ui::ViewController {
public:
    [[nodiscard]] std::string className() const override { return "UrgentBubbleGallery"; }
    void viewDidLoad() override
    {
        ensureUser();
        auto root = view();
        root->setBackgroundColor(ui::Color::white(0.94));
        ui::Rect bounds = ui::Screen::bounds();
        double w = bounds.width();
        auto scroll = std::make_shared<ui::ScrollView>(bounds);
        root->addSubview(scroll);
        auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
        auto single = conversation(false), group = conversation(true);
        double y = 0;
        auto add = [&](const std::shared_ptr<JTChatJmxBaseCell>& cell, double height) {
            cell->setFrame({ 0, y, w, height });
            scroll->addSubview(cell);
            y += height;
        };
        auto text = [&](const std::shared_ptr<MessageModel>& m,
                        const std::shared_ptr<JTSessionInfo>& s, bool time) {
            JTJmxObject letter(m->msg);
            double h = JTChatJmxTextCell::measureText(JTChatJmxTextCell::shownText(letter)).height;
            double row = JTJmxRules::rowHeight(
                JTJmxRules::baseRowHeight(JTJmxRules::LetterKind::Text, h, s->isGroup()), time);
            add(JTChatJmxTextCell::create(m, s, time, 0, {}), row);
        };
        auto voice = [&](const std::shared_ptr<MessageModel>& m,
                         const std::shared_ptr<JTSessionInfo>& s, bool time) {
            double row = JTJmxRules::rowHeight(
                JTJmxRules::baseRowHeight(JTJmxRules::LetterKind::Voice, 0, s->isGroup()), time);
            add(JTChatJmxAudioCell::create(m, s, time, 0, {}), row);
        };
        auto three = ids({ "10002", "10003", "10004" });
        text(letterMessage(true,
                 body("text", "今晚八点前提交材料[微笑]", "", ids({ "10001" }), {}, now), "in-text",
                 now),
            single, true);
        text(letterMessage(false,
                 body("text", "明早九点客户来访，请大家准时到三楼会议室。", "", three, {}, now),
                 "own-3", now - 10),
            single, false);
        text(letterMessage(
                 false, body("text", "正在发送", "", three, {}, now), "own-sending", now, 1),
            single, false);
        text(letterMessage(
                 false, body("text", "发送失败", "", three, {}, now), "own-failed", now, 2),
            single, false);
        text(letterMessage(false, body("text", "大家都读了", "", {}, {}, now), "own-read", now),
            group, false);
        text(letterMessage(false, body("text", "三分钟没读的收到了短信", "", {}, three, now),
                 "own-reached", now),
            single, false);
        text(letterMessage(true, body("text", "群里的鸡毛信", "", ids({ "10001" }), {}, now),
                 "in-group", now, 0, true),
            group, true);
        auto link = "http://127.0.0.1:9/v/ab12.amr?l=10.000000";
        auto inVoice = letterMessage(
            true, body("audio", link, "10", ids({ "10001" }), {}, now), "in-voice", now);
        markFetched("ab12", "in-voice", single->sessionID, 10);
        voice(inVoice, single, false);
        voice(letterMessage(false,
                  body("audio", "http://127.0.0.1:9/v/own5.amr?l=5.400000", "5", three, {}, now),
                  "own-voice", now),
            single, false);
        voice(letterMessage(true,
                  body("audio", "http://127.0.0.1:9/v/g1.amr?l=3.000000", "3", ids({ "10001" }), {},
                      now),
                  "in-voice-group", now, 0, true),
            group, true);
        scroll->setContentSize({ w, y });
    }
};

// Four pop-ups piled over a plain page: the three older ones in the crowded column.
class PopupPile : public ui::ViewController, public JTJMXReadPopupViewDelegate {
public:
    [[nodiscard]] std::string className() const override { return "UrgentPopupPile"; }
    void viewDidLoad() override
    {
        ensureUser();
        view()->setBackgroundColor(ui::Color::white(0.94));
    }
    void viewDidAppear(bool animated) override
    {
        ui::ViewController::viewDidAppear(animated);
        if (!pile_.JMXReadViewArray().empty())
            return;
        auto* window = view()->window();
        if (!window)
            return;
        auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
        ui::Size screen = ui::Screen::size();
        auto self = std::static_pointer_cast<PopupPile>(shared_from_this());
        std::weak_ptr<JTJMXReadPopupViewDelegate> me = self;
        std::string longText;
        for (int i = 0; i < 12; ++i)
            longText += "第" + std::to_string(i + 1) + "条：请各部门在周五前提交预算，逾期不候。";
        markFetched("ready", "voice-ready", kPeer, 8);
        const std::shared_ptr<MessageModel> letters[] = {
            letterMessage(true, body("text", longText, "", ids({ "10001" }), {}, now), "long", now),
            letterMessage(true,
                body("audio", "http://127.0.0.1:9/v/ready.amr?l=8.000000", "8", {}, {}, now),
                "voice-ready", now),
            letterMessage(true,
                body("audio", "http://127.0.0.1:9/v/wait.amr?l=12.000000", "12", {}, {}, now),
                "voice-fetching", now),
            letterMessage(true, body("text", "今晚八点前提交材料[微笑]", "", {}, {}, now), "short",
                now, 0, true),
        };
        int k = 0;
        for (const auto& m : letters) {
            bool group = m->messageID == "short";
            auto popup = JTJMXReadPopupView::create(
                SessionListLetterPile::slotCentre(std::min(k, 3), screen), m, conversation(group),
                me);
            ++k;
            window->addSubview(popup);
            pile_.add(popup, screen);
        }
    }
    void JMXReadPopupViewClosedWith(
        const std::shared_ptr<JTSessionInfo>&, const JTJMXReadPopup* popup) override
    {
        pile_.closed(popup, ui::Screen::size());
    }

private:
    SessionListLetterPile pile_;
};

// The sheet over a chat-like page, listing three colleagues.
class UnreadSheet : public ui::ViewController {
public:
    [[nodiscard]] std::string className() const override { return "UrgentUnreadSheet"; }
    void viewDidLoad() override
    {
        ensureUser();
        view()->setBackgroundColor(ui::Color::white(0.94));
    }
    void viewDidAppear(bool animated) override
    {
        ui::ViewController::viewDidAppear(animated);
        auto* window = view()->window();
        if (!window || shown_)
            return;
        shown_ = true;
        window->addSubview(JTShowUnreadMemberView::create(window->bounds(),
            { "10002", "10003", "10004", "10001" }, "10001", [](const std::string&) {}));
    }

private:
    bool shown_ = false;
};

// Screenshots wait for the avatars, which are drawn off the main queue.
void settleAvatars(ui::Window&)
{
    (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
    foundation::RunLoop::main().drain();
}

}  // namespace

void registerReadingScreenEntries(ScreenRegistry& registry)
{
    registry.add({ "urgent-bubbles",
        "urgent-letter bubbles: text and voice, own and received, group, send states, counters",
        [](ui::Window& window) { window.setRootViewController(std::make_shared<BubbleGallery>()); },
        settleAvatars });
    registry.add({ "urgent-popup",
        "four urgent-letter read pop-ups piled: long text, voice ready and fetching, group text",
        [](ui::Window& window) { window.setRootViewController(std::make_shared<PopupPile>()); },
        nullptr });
    registry.add({ "urgent-unread", "the unread-member sheet of an own urgent letter (3 members)",
        [](ui::Window& window) { window.setRootViewController(std::make_shared<UnreadSheet>()); },
        settleAvatars });
}

}  // namespace urgentparts
