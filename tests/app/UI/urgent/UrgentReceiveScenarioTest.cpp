// Receiving urgent letters as 李娜 in the app: she signs in against the platform stand-in, the
// messages tab logs her in to the IM stand-in, and 张伟 (a raw client and the API) registers
// letters and sends them to her. The conversation engine opens the pop-ups; she reads a text,
// plays a voice letter fetched from the stand-in to its end, listens to one later from its chat
// bubble, and each report reaches 张伟. Faults: a voice fetch cut by a proxy, retried by the next
// tap. Time stamps of the IM stand-in follow the test's clock, so a letter's age is exact.
#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/internal/SessionListLetterPile.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTJMXReadPopupView.h"
#include "app/UI/urgent/JTJMXReadReports.h"
#include "app/UI/urgent/UrgentScreens.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTBadgeValueLabel.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ApiClient.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/im/ImServer.h"
#include "testservers/platform/NoticeLink.h"
#include "testservers/platform/PlatformServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An account node is the user and corp, a '#' and a suffix; the same suffix goes to noticeNode()
// in SetUp. A session ID is the node up to the '#', so kZhangSession must stay equal to the front
// part of kZhangNode, or the lookups of his row, his stored session and his voice folder find
// nothing.
constexpr const char* kLiNode = "10002_1001#580426vk";
constexpr const char* kZhangNode = "10001_1001#580426vk";
constexpr const char* kZhangSession = "10001_1001";
constexpr const char* kImPassword = "907531";

// The neighbours the shell installs, as far as these roads go: real chats and real pop-ups.
class ReadingNeighbours : public JTConversationNeighbours {
public:
    JTChatScreen makeChat(const std::shared_ptr<JTSessionInfo>& copy, std::int64_t diff) override
    {
        // A null copy gives an empty screen with neither chat nor model. Otherwise the screen
        // carries the chat together with that chat's own model, so the caller works on the same
        // messages the chat shows.
        if (!copy)
            return {};
        auto chat = JTChatVC::create(copy);
        chat->timeDifference = diff;
        return { chat, chat->model() };
    }
    std::shared_ptr<JTJMXReadPopup> makeUrgentLetterPopup(
        const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
        ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate) override
    {
        // Without a letter there is no pop-up to build and the caller gets null. The delegate is
        // passed on as a weak pointer, so the pop-up does not keep its delegate alive.
        if (!letter)
            return nullptr;
        return JTJMXReadPopupView::create(centre, letter, session, std::move(delegate));
    }
    void stopUrgentLetterVoice() override { JTJMXReadPopupView::stopAllVoices(); }
};

// 16-bit mono PCM WAV of `seconds` of a 440 Hz tone at 8 kHz.
foundation::Data toneWav(double seconds)
{
    constexpr int kRate = 8000;
    // The length is cut down to whole samples: 1.5 s gives 12000 samples, which make 24000 bytes
    // of data and a file of 24044 bytes with its 44-byte header.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * kRate));
    // The amplitude of 8000 stays well inside the 16-bit range of 32767, so the cast cannot
    // overflow.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(
            8000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / kRate));
    foundation::Data out;
    // Writes the low `bytes` bytes of v, lowest first, as WAV needs whatever the byte order of the
    // host. For example put(8000, 4) gives 40 1F 00 00 in hex.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    // Copies exactly four characters and leaves the terminator out. A chunk name of three letters
    // therefore needs its trailing space, as in "fmt ".
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of
    // the data chunk's head, then the samples. For 1.5 s that is 36 + 24000 = 24036.
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    // The two equal lines are different fields, and their order is fixed by the format: first the
    // PCM format tag, then the channel count.
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    // Bytes per second, 8000 * 2 = 16000, followed by the 2 bytes of one sample frame and the 16
    // bits of one sample. A change to the rate, width or channel count has to be carried through
    // all of these.
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    // Negative samples go out in two's complement through the unsigned cast, so -1 becomes FF FF.
    for (auto s : pcm)
        put(static_cast<std::uint16_t>(s), 2);
    return out;
}

std::string xmlEscaped(const std::string& s)
{
    // One pass over the input, so the '&' of an entity just written is not escaped again: a<b&c
    // becomes a&lt;b&amp;c. Quotes stay as they are, which is enough for element text, where
    // sendLetter() puts the result, but not for an attribute value.
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether a text under `node` is the reader report {"module":"im_jimao","res_id":jid,
// "action":"read"}.
bool isReadReport(const testsupport::XmlNode& node, const std::string& jid)
{
    // The type of a field is checked before its value is read, because the texts on a stream can
    // be anything. The ID matches either as a string or as a whole number, so "901" and 901 both
    // count for jid "901".
    auto report = foundation::Json::parse(node.text);
    if (report["module"].isString() && report["module"].string() == "im_jimao"
        && report["action"].isString() && report["action"].string() == "read") {
        const auto& id = report["res_id"];
        if ((id.isString() && id.string() == jid)
            || (id.isIntegral() && std::to_string(id.longLongValue()) == jid))
            return true;
    }
    // The report may sit in a child such as the body, so the whole tree under the node is
    // searched, depth first, until one text matches.
    for (const auto& child : node.children)
        if (isReadReport(child, jid))
            return true;
    return false;
}

// The fixture joins two local servers around the real message list. registerLetter() makes the
// letter known to the platform and returns its jid; sendLetter() then carries the same jid over
// IM, where the list's engine picks it up and opens a pop-up. The reader's report goes back to the
// platform as a GET, which reports() counts, and comes to 张伟 as a message, which
// zhangHearsReadOf() waits for. A test needs both calls, in that order, for a letter whose reading
// can be reported.
class UrgentReceiveScenarioTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        platform_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(platform_) << error;
        servicetest::startSignedOut();
        // Reports still waiting to be sent are kept in the user defaults, so leftovers of another
        // test would be counted in this one. The key is cleared here and again in TearDown.
        foundation::UserDefaults::standard()->removeObjectForKey(JTJMXReadReports::kDefaultsKey);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        chatbubble::resetVoiceCaches();
        JTVoicePlaybackService::resetShared();

        imserver::Options o;
        o.domain = "orbalt.test";
        // Goes together with allowPlaintextStream below: the server does not ask for TLS and the
        // client accepts a stream without it.
        o.requireTls = false;
        o.seedFile = ORBALT_SOURCE_DIR "/tests/support/demo-im-seed.json";
        // Stamps on the test's clock, less the age a test gives the next letter.
        o.nowMillis = [age = age_] {
            // The lambda owns a share of the age, so it can be called for as long as the server
            // keeps it, and the atomic allows that from another thread. With an age of 180000 the
            // server stamps a message three minutes before the test's clock.
            return static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000)
                - age->load();
        };
        im_ = std::make_unique<imserver::ImServer>(o);
        ASSERT_TRUE(im_->start(&error)) << error;
        auto& settings = ImServiceSettings::current();
        // The port is read after start() has succeeded, and the address must be in place before
        // openMessagesTab() logs her in to IM.
        settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(im_->httpPort());
        settings.allowPlaintextStream = true;
        // The platform's notices reach the IM accounts, as the deployed link does.
        platform_->setNoticeSink([im = im_.get()](const platformserver::Notice& n) {
            (void)im->sendNotice(platformserver::noticeNode(n, "580426vk"),
                imserver::NoticeKind::System, n.title, n.content);
        });

        installUrgentLetters();
        // The neighbours are in place before the list is created, so its engine finds them when it
        // needs a chat or a pop-up.
        JTConversationNeighbours::install(neighbours_);
        // A failed ASSERT in a helper leaves just that helper. The wrapper makes SetUp stop too,
        // instead of going on with a user who is not signed in.
        ASSERT_NO_FATAL_FAILURE(signInAsLi());
        ASSERT_NO_FATAL_FAILURE(openMessagesTab());

        zhang_ = std::make_shared<testsupport::RawXmppClient>("");
        ASSERT_TRUE(zhang_->connect(im_->xmppPort()));
        ASSERT_TRUE(zhang_->login(kZhangNode, kImPassword));
        zhang_->presence();
        ASSERT_TRUE(zhang_->roundTrip());
        // Tries his platform sign-in once here, so a refused account shows as a failed set-up and
        // not later as a letter that could not be registered.
        ASSERT_FALSE(zhangApi().token.empty());
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped at a failed ASSERT, so whatever SetUp
        // or a single test creates may still be null here and is checked first.
        if (zhang_)
            zhang_->close();
        Alert::dismissLoadingView();
        // Alerts can be stacked: removing the current one brings up the next, and the loop ends
        // when none is left.
        while (auto alert = ui::AlertView::current())
            alert->removeFromSuperview();
        // The window, the tab bar and the navigation controller hold the list directly or through
        // one another. They let go first, so that the reset of list_ below drops the last of these
        // references and the list is destroyed here, while the managers it works with still exist.
        window->setRootViewController(nullptr);
        tabs_.reset();
        nav_.reset();
        list_.reset();  // stops its engine and the pop-ups' voices
        // Works on a copy of the subviews, since removing a view changes the window's own vector
        // during the loop. Pop-ups are direct children of the window, so clearing its root
        // controller does not take them away.
        for (auto& v : std::vector<std::shared_ptr<ui::View>>(window->subviews()))
            v->removeFromSuperview();
        (void)testsupport::settleNetwork();
        NRIMCommon::defaultManager()->goOffLine();
        (void)foundation::RunLoop::main().runUntil(
            [&] { return im_ && im_->xmppConnectionCount() == 0; }, 10);
        // Lets timers that are already queued run out while the managers still exist; they are
        // released just after this.
        clock->runFor(5);
        clock->runUntilIdle();
        NRIMChatManager::releaseDefaultManager();
        NRIMGroupManager::releaseDefaultManager();
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        // The settings are shared by the whole process and point at this test's server, whose port
        // is gone afterwards. The neighbours, the urgent bubbles, the playback service and the
        // reachability override are put back for the same reason.
        ImServiceSettings::current() = ImServiceSettings {};
        JTConversationNeighbours::install(nullptr);
        JTChatUrgentBubbles::install({});
        JTVoicePlaybackService::resetShared();
        chatbubble::resetVoiceCaches();
        foundation::UserDefaults::standard()->removeObjectForKey(JTJMXReadReports::kDefaultsKey);
        foundation::Reachability::setStatusOverride(std::nullopt);
        // The sink holds a plain pointer to the IM server, so it is taken out before that server
        // is stopped and destroyed.
        if (platform_)
            platform_->setNoticeSink(nullptr);
        servicetest::endSignedOut();
        if (platform_)
            platform_->stop();
        if (im_)
            im_->stop();
        if (proxy_)
            proxy_->stop();
        UiTest::TearDown();
    }

    static bool wait(const std::function<bool()>& done, double seconds = 30)
    {
        // Runs the main loop without moving the virtual clock, which suits answers from the
        // network. Something that waits for a timer needs settle(). The result is false when the
        // time runs out first.
        return foundation::RunLoop::main().runUntil(done, seconds);
    }
    // Runs the loop and the virtual clock in small steps until `done`.
    bool settle(const std::function<bool()>& done)
    {
        // What is due now runs before the check, and the clock moves by 0.05 s only after the
        // check has failed. A condition that already holds therefore costs no virtual time, which
        // matters where a test goes on to count seconds. The limit is wait()'s default of 30 s.
        return wait([&] {
            clock->runUntilIdle();
            if (done())
                return true;
            clock->runFor(0.05);
            return false;
        });
    }

    void signInAsLi()
    {
        // Signing in takes two steps, first the user and then the corp, the second started from
        // the first one's success. A failure of either sets `done` alone, so the wait ends at once
        // and `ok` tells the outcomes apart.
        bool done = false, ok = false;
        JTPlatformManager::loginWithUsername(
            "13800000002", "lina-pass2",
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                JTPlatformManager::loginCorpWithCorpID(
                    "1001", "",
                    [&] {
                        ok = true;
                        done = true;
                    },
                    [&](const JTError&) { done = true; });
            },
            [&](const JTError&) { done = true; });
        ASSERT_TRUE(wait([&] { return done; }));
        ASSERT_TRUE(ok);
    }

    // The list in a navigation controller, second tab of a tab bar, logged in to IM.
    void openMessagesTab()
    {
        JTConversationEngineSettings settings;
        // Keeps the engine's reachability check on the local machine, so the tests need no outside
        // network.
        settings.reachabilityHost = "127.0.0.1";
        list_ = JTSessionListVC::create(settings);
        nav_ = ui::NavigationController::create(list_);
        tabs_ = std::make_shared<ui::TabBarController>();
        // The first tab is an empty screen that just puts the list at index 1.
        tabs_->setViewControllers(
            { ui::NavigationController::create(std::make_shared<ui::ViewController>()), nav_ });
        tabs_->setSelectedIndex(1);
        window->setRootViewController(tabs_);
        window->layoutIfNeeded();
        // The log-in is checked from both ends: the list shows its plain title, and the server
        // itself counts her node as online. Letters sent before that could arrive as offline
        // messages instead of live ones.
        ASSERT_TRUE(wait([&] { return list_->title() == "消息"; })) << list_->title();
        ASSERT_TRUE(wait([&] { return im_->isOnline(kLiNode); }));
        clock->runFor(0.5);
    }

    // 张伟 (10001) on the platform's API.
    [[nodiscard]] platformserver::test::ApiClient zhangApi() const
    {
        // Signs in again on each call, so callers need not keep a client or a token.
        return platformserver::test::signedInClient(
            platform_->port(), "13800000001", "zhangwei-pass1");
    }

    // 张伟 registers a letter to 李娜 with `content` (the content JSON); its jid.
    std::string registerLetter(const std::string& content)
    {
        auto a = zhangApi().post("corps/1001/msgs/jimao",
            { { "members", R"(["10002"])" }, { "content", content }, { "module", "im_jimao" } });
        // A function that returns a value cannot use ASSERT, so a refusal is recorded here and the
        // function goes on to read the answer.
        EXPECT_EQ(a.status, 200) << a.body;
        auto id = a.json()["jid"];
        // The jid may come as a string or as a number; callers get text in both cases, ready for a
        // path or a comparison.
        return id.isString() ? id.asString() : std::to_string(id.asInt());
    }

    // 张伟's client sends the eight-key letter `jid` with `content` under message id `id`.
    void sendLetter(const std::string& id, const std::string& jid, const std::string& content)
    {
        foundation::Dictionary letter;
        // The jid is handed around as text but travels as a number inside the letter. std::stoll
        // throws on text that does not begin with a number, such as the empty string.
        letter.set("jid", foundation::Value(static_cast<std::int64_t>(std::stoll(jid))));
        letter.set("corp_id", "1001");
        // In milliseconds, and less the same age as the server's stamp, so that the letter's own
        // time and the time of its message agree.
        letter.set("create_time",
            foundation::Value(static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000)
                - age_->load()));
        letter.set("creator_id", "10001");
        letter.set("module", "im_jimao");
        letter.set(
            "unread_members", foundation::Value(foundation::Array { foundation::Value("10002") }));
        letter.set("read_members", foundation::Value(foundation::Array {}));
        // The content is already JSON text and goes in as a string, not as an object. The writer
        // escapes its quotes, and the reader has to parse twice: first the letter, then its
        // content.
        letter.set("content", foundation::Value(content));
        auto body = foundation::Json::write(foundation::Value(std::move(letter))).value_or("");
        // The body is escaped because the letter's text may hold markup characters. The extra-data
        // element with "jimao" is what sets this message apart from the plain chat texts the tests
        // send, which have no such element.
        zhang_->send("<message type='chat' id='" + id + "' to='" + kLiNode + "@orbalt.test'><body>"
            + xmlEscaped(body)
            + "</body><x xmlns='jabber:x:message:extraData'>jimao</x></message>");
        ASSERT_TRUE(zhang_->roundTrip());
    }

    static std::string textContent(const std::string& text)
    {
        foundation::Dictionary d;
        d.set("content", foundation::Value(text));
        d.set("type", "text");
        return foundation::Json::write(foundation::Value(std::move(d))).value_or("");
    }
    static std::string voiceContent(const std::string& link, const std::string& duration)
    {
        foundation::Dictionary d;
        d.set("content", foundation::Value(link));
        d.set("type", "audio");
        // The duration is a string, as in "2", and separate from the exact length, which the tests
        // append to the link as "?l=1.500000".
        d.set("duration", foundation::Value(duration));
        return foundation::Json::write(foundation::Value(std::move(d))).value_or("");
    }

    // A tone of `seconds` encoded to AMR and uploaded to the stand-in as a voice file; its link.
    std::string uploadVoice(double seconds)
    {
        auto amr = NSUtil::convertWav2Amr(toneWav(seconds));
        // Failures are recorded with EXPECT and answered with an empty link, because ASSERT cannot
        // be used in a function that returns a string. Callers check the link before they build a
        // letter on it.
        EXPECT_TRUE(amr);
        if (!amr)
            return {};
        httplib::Client http("127.0.0.1", platform_->port());
        // The fileName field names the form part that carries the bytes, so its value and the name
        // of the last part must be the same.
        httplib::MultipartFormDataItems items {
            { "newimagetype", "5", "", "" },
            { "fileName", "tone.amr", "", "" },
            { "tone.amr", std::string(amr->begin(), amr->end()), "tone.amr",
                "application/octet-stream" },
        };
        auto res = http.Post("/pafs/rest/uploadservices/upload", items);
        EXPECT_TRUE(res && res->status == 200);
        if (!res || res->status != 200)
            return {};
        auto answer = foundation::Json::parse(res->body);
        // Looks for the link at any depth of nested dictionaries, so {"a":{"original_link":"x"}}
        // gives "x". Arrays are not entered, and an answer without a link gives an empty string.
        // The std::function is needed because the lambda calls itself.
        std::function<std::string(const foundation::Value&)> find
            = [&](const foundation::Value& v) -> std::string {
            if (!v.isDictionary())
                return {};
            if (v["original_link"].isString())
                return v["original_link"].string();
            for (const auto& [key, inner] : v.dictionary())
                if (auto link = find(inner); !link.empty())
                    return link;
            return {};
        };
        return find(answer);
    }

    // The pop-ups the list shows, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<JTJMXReadPopupView>> popups() const
    {
        std::vector<std::shared_ptr<JTJMXReadPopupView>> out;
        // Keeps the pile's order, which the tests rely on when they take shown[0] as the older
        // letter. An entry that is not a real pop-up view is left out.
        for (const auto& p : list_->letterPile().JMXReadViewArray())
            if (auto view = std::dynamic_pointer_cast<JTJMXReadPopupView>(p))
                out.push_back(view);
        return out;
    }
    // Waits for `count` pop-ups in all, then for the loop and the clock to settle.
    bool popupsUpTo(std::size_t count)
    {
        // The wait is satisfied by more pop-ups than asked for. Settling afterwards gives a
        // surplus one time to appear, and tests that need the exact number compare the size of
        // popups() themselves.
        if (!settle([&] { return list_->letterPile().JMXReadViewArray().size() >= count; }))
            return false;
        EXPECT_TRUE(testsupport::settleNetwork());
        clock->runUntilIdle();
        return true;
    }
    [[nodiscard]] static ui::Point cardCentre(const JTJMXReadPopupView& p)
    {
        return p.JMXContentView()->center();
    }
    [[nodiscard]] ui::Point slot(int k) const
    {
        // Uses the list's own slot calculation, so the tests check which slot a card is in and
        // stay valid when the layout changes.
        return SessionListLetterPile::slotCentre(k, ui::Screen::size());
    }
    // The GETs of `jid`'s report with `action`.
    [[nodiscard]] int reports(const std::string& jid, const std::string& action) const
    {
        int n = 0;
        for (const auto& r : platform_->recordedRequests()) {
            // The slash before the jid and the match at the end of the path keep similar numbers
            // apart: for jid 12 neither 912 nor 123 is counted.
            if (r.method != "GET" || !r.path.ends_with("msgs/jimao/" + jid))
                continue;
            for (const auto& [key, value] : r.queryFields)
                n += key == "action" && value == action;
        }
        return n;
    }
    // Waits on 张伟's stream for the reader report of `jid`.
    bool zhangHearsReadOf(const std::string& jid)
    {
        return static_cast<bool>(zhang_->waitFor([&](const testsupport::XmlNode& n) {
            return n.name == "message" && isReadReport(n, jid);
        }));
    }
    [[nodiscard]] std::int64_t unreadOfZhang() const
    {
        auto s = list_->engine()->isSessionExistWithID(kZhangSession);
        // -1 means that there is no session with him at all, which a test can tell from 0, a
        // session with everything read. Waits for a count of at least 1 also hold out until the
        // session exists.
        return s ? s->unReadCount : -1;
    }
    // Plays a fetched voice pop-up to its end on the audio stand-in; the speaker frames at each
    // 0.3 s step until then.
    std::vector<std::string> playToTheEnd(JTJMXReadPopupView& p, double seconds)
    {
        std::vector<std::string> frames;
        EXPECT_TRUE(ui::drive::tap(*p.JMXAudioContentView()));
        clock->runUntilIdle();
        // `seconds` is how long the frames are sampled, not the length of the voice. With 1.0 the
        // samples fall at 0.3, 0.6 and 0.9 s, and the further second below brings the total to 1.9
        // s, past the end of a 1.5 s voice. A longer voice needs a larger value, or it is still
        // playing on return.
        for (double t = 0.3; t < seconds; t += 0.3) {
            clock->runFor(0.3);
            frames.push_back(p.speakerImageName());
        }
        clock->runFor(1);
        clock->runUntilIdle();
        return frames;
    }

    // In milliseconds, and read both by the server's stamp and by sendLetter(). It stays in force
    // until it is set again, so a test that ages one letter must put it back to 0.
    std::shared_ptr<std::atomic<std::int64_t>> age_
        = std::make_shared<std::atomic<std::int64_t>>(0);
    // Declared before the servers and the screens, so it is in place before SetUp runs and, as
    // members are destroyed in reverse order, it outlives them.
    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> platform_;
    std::unique_ptr<imserver::ImServer> im_;
    // Stays null except in the test that cuts a fetch.
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::shared_ptr<ReadingNeighbours> neighbours_ = std::make_shared<ReadingNeighbours>();
    std::shared_ptr<JTSessionListVC> list_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::TabBarController> tabs_;
    std::shared_ptr<testsupport::RawXmppClient> zhang_;
};

// An old letter opens nothing; a text and a voice letter open in slots 0 and 1. The voice,
// fetched whole from the stand-in, plays to its end and closes before its report; "我读过啦"
// reports first and closes on the answer. Each report reaches 张伟 and lowers her unread count.
TEST_F(UrgentReceiveScenarioTest, TextAndVoiceLettersPopUpAndTheirReadsReachTheSender)
{
    const std::string oldJid = registerLetter(textContent("三分钟前的信"));
    // Set after the letter is registered and before it is sent: both the server's stamp and the
    // letter's create_time then lie 180 s back. It returns to 0 once the letter is on its way, so
    // the next ones are fresh.
    age_->store(180'000);
    ASSERT_NO_FATAL_FAILURE(sendLetter("old-1", oldJid, textContent("三分钟前的信")));
    age_->store(0);
    // The raised unread count proves that the old letter has arrived. Without this wait the empty
    // pile below would also pass for a letter still on the road.
    ASSERT_TRUE(settle([&] { return unreadOfZhang() >= 1; }));
    EXPECT_TRUE(list_->letterPile().JMXReadViewArray().empty()) << "180 s old: no pop-up";

    const std::string textJid = registerLetter(textContent("今晚八点前提交材料[微笑]"));
    ASSERT_NO_FATAL_FAILURE(sendLetter("text-1", textJid, textContent("今晚八点前提交材料[微笑]")));
    ASSERT_TRUE(popupsUpTo(1));
    const std::string link = uploadVoice(1.5);
    ASSERT_TRUE(link.ends_with(".amr")) << link;
    const std::string voiceJid = registerLetter(voiceContent(link, "2"));
    // The sent link has a query that the registered one lacks. This lets the test see below that
    // the app fetches the link exactly as the message gives it.
    ASSERT_NO_FATAL_FAILURE(
        sendLetter("voice-1", voiceJid, voiceContent(link + "?l=1.500000", "2")));
    ASSERT_TRUE(popupsUpTo(2));
    auto shown = popups();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->JMXMessageModel()->messageID, "text-1");
    EXPECT_EQ(shown[1]->JMXMessageModel()->messageID, "voice-1");
    EXPECT_EQ(cardCentre(*shown[0]), slot(0));
    EXPECT_EQ(cardCentre(*shown[1]), slot(1));
    // The old letter counts as well, though it opened nothing: old, text and voice make 3. Reading
    // the voice and then the text takes this down to 2 and 1.
    EXPECT_EQ(unreadOfZhang(), 3);

    // The voice pop-up, on top: fetched with its whole link, kept in the conversation folder.
    auto voice = shown[1];
    ASSERT_TRUE(settle([&] { return voice->JMXAudioContentView()->isEnabled(); }));
    EXPECT_TRUE(voice->activityIndicatorView()->isHidden());
    bool fetchedWhole = false;
    for (const auto& r : platform_->recordedRequests())
        fetchedWhole |= r.method == "GET" && link.ends_with(r.path) && r.query == "l=1.500000";
    EXPECT_TRUE(fetchedWhole);
    auto files
        = chatbubble::letterVoiceFilesFor(voice->JMXObject().voiceName, "voice-1", kZhangSession);
    ASSERT_TRUE(files);
    EXPECT_TRUE(std::filesystem::exists(files->amrPath));
    EXPECT_TRUE(std::filesystem::exists(files->wavPath));
    EXPECT_EQ(std::filesystem::path(files->amrPath).parent_path().string(),
        chatbubble::conversationFolder(kZhangSession).value_or("?"));
    EXPECT_EQ(std::filesystem::path(files->wavPath).parent_path().string(),
        chatbubble::conversationFolder(kZhangSession).value_or("?"));

    auto frames = playToTheEnd(*voice, 1.0);
    // The speaker picture moves on with each 0.3 s step and starts again after 002, so the third
    // sample at 0.9 s shows 000.
    EXPECT_EQ(frames,
        (std::vector<std::string> { "ReceiverVoiceNodePlaying001", "ReceiverVoiceNodePlaying002",
            "ReceiverVoiceNodePlaying000" }));
    EXPECT_TRUE(voice->isClosed()) << "played to its end";
    EXPECT_EQ(voice->superviewPtr(), nullptr);
    ASSERT_TRUE(settle([&] { return reports(voiceJid, "read") >= 1; }));
    ASSERT_TRUE(zhangHearsReadOf(voiceJid));
    EXPECT_EQ(unreadOfZhang(), 2);

    // The text pop-up: the report first, closed on its answer.
    auto text = shown[0];
    ASSERT_TRUE(ui::drive::tap(*text->readBtn()));
    // Neither the loop nor the clock has run since the tap, so no answer can have come yet. A
    // pop-up closed at this point would have closed before its report was confirmed.
    EXPECT_FALSE(text->isClosed()) << "closes on the answer";
    ASSERT_TRUE(settle([&] { return text->isClosed(); }));
    ASSERT_TRUE(zhangHearsReadOf(textJid));
    EXPECT_TRUE(testsupport::settleNetwork());
    clock->runUntilIdle();
    // The earlier waits accept one report or more. The exact counts are taken after everything has
    // settled, so that a report sent twice would show.
    EXPECT_EQ(reports(textJid, "read"), 1);
    EXPECT_EQ(reports(voiceJid, "read"), 1);
    EXPECT_EQ(reports(oldJid, "read"), 0);
    EXPECT_EQ(unreadOfZhang(), 1);
    EXPECT_TRUE(list_->letterPile().JMXReadViewArray().empty());
    for (const auto& jid : { textJid, voiceJid }) {
        // Asks the platform's own record as well: a GET that was counted does not yet prove that
        // she was moved to the readers.
        auto members = platform_->letterMembers(jid);
        ASSERT_TRUE(members);
        EXPECT_EQ(members->read, std::vector<std::string> { "10002" });
    }
    EXPECT_TRUE(JTJMXReadReports::shared().pending().empty());
}

// A text from 张伟 comes while his letter's pop-up is open: "我读过啦" takes the letter off the
// count and leaves the text unread, in his row, the tab's badge and the store.
TEST_F(UrgentReceiveScenarioTest, ReadingALetterLeavesTheTextThatCameAfterItUnread)
{
    const std::string jid = registerLetter(textContent("下午三点前回复"));
    ASSERT_NO_FATAL_FAILURE(sendLetter("text-5", jid, textContent("下午三点前回复")));
    ASSERT_TRUE(popupsUpTo(1));
    auto popup = popups().front();
    ASSERT_EQ(unreadOfZhang(), 1);

    // Without the extra-data element this is an ordinary chat text. It adds to the unread count
    // but opens no pop-up, so the pile still holds the one letter.
    zhang_->send(std::string("<message type='chat' id='after-5' to='") + kLiNode
        + "@orbalt.test'><body>收到请回复</body></message>");
    ASSERT_TRUE(zhang_->roundTrip());
    ASSERT_TRUE(settle([&] { return unreadOfZhang() >= 2; }));
    EXPECT_TRUE(testsupport::settleNetwork());
    clock->runUntilIdle();
    // One letter and one text. These are asserted before the tap, so that the 1 expected
    // afterwards can come from nothing but the reading of the letter.
    ASSERT_EQ(unreadOfZhang(), 2);
    ASSERT_EQ(nav_->tabBarItem().badgeValue, "2");

    ASSERT_TRUE(ui::drive::tap(*popup->readBtn()));
    ASSERT_TRUE(settle([&] { return popup->isClosed(); }));
    EXPECT_TRUE(testsupport::settleNetwork());
    clock->runUntilIdle();
    window->layoutIfNeeded();

    EXPECT_EQ(unreadOfZhang(), 1);
    EXPECT_EQ(nav_->tabBarItem().badgeValue, "1");
    auto row = std::dynamic_pointer_cast<JTSessionListCell>(
        list_->sessionTableView()->cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 }));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->sessionInfo());
    EXPECT_EQ(row->sessionInfo()->sessionID, kZhangSession);
    EXPECT_EQ(row->badgeValueLabel()->unreadCount(), 1);
    EXPECT_FALSE(row->badgeValueLabel()->isHidden());
    // The count is held in several places: the engine's session, the tab's badge, the row and the
    // database. They are checked one by one, since a change to one does not prove the others.
    auto stored = JTIMSessionDataBaseNew::shareInstance()->sessionWithID(kZhangSession);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->unReadCount, 1);
}

// She answers 张伟 in the open chat; two minutes later a text and three letters of his come
// while it is still open. Going back to the list, his row keeps the newest message's time,
// summary and place, and so does the stored row: the chat's copy, whose time is her answer's,
// hands back only her draft and read state.
TEST_F(UrgentReceiveScenarioTest, LeavingTheChatKeepsTheTimeOfWhatCameWhileItWasOpen)
{
    // There has to be a row before a chat can be opened from it, and this first message creates
    // it.
    zhang_->send(std::string("<message type='chat' id='hello-7' to='") + kLiNode
        + "@orbalt.test'><body>在吗</body></message>");
    ASSERT_TRUE(zhang_->roundTrip());
    ASSERT_TRUE(settle([&] { return unreadOfZhang() >= 1; }));
    window->layoutIfNeeded();
    auto& table = *list_->sessionTableView();
    auto row = table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController()));
    }));
    auto chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
    // The chat hands its copy back to the list, as the app's chat delegate does.
    struct HandBack : JTChatDelegate {
        // Held weakly, so the delegate does not keep the list alive when TearDown lets go of it.
        std::weak_ptr<JTSessionListVC> list;
        int handed = 0;
        void willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session) override
        {
            ++handed;
            if (auto l = list.lock())
                l->engine()->willUpdateChatSession(session);
        }
    };
    auto handBack = std::make_shared<HandBack>();
    handBack->list = list_;
    chat->setDelegate(handBack);
    clock->runFor(0.5);

    ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->inputTextView()));
    clock->runFor(0.5);
    ASSERT_TRUE(window->typeText("我在"));
    ASSERT_TRUE(window->pressReturnKey());
    const auto answer = chat->model()->messages().back();
    ASSERT_EQ(answer->msg, "我在");
    // The time is taken once the answer's send state has reached 0, so the later comparison rests
    // on a finished message.
    ASSERT_TRUE(settle([&] { return answer->msgSendState == 0; }));
    const std::int64_t answered = answer->timeStamp;

    // Puts a clear gap between her answer and what follows. The last letter comes at least 120 + 3
    // = 123 s after it, which is why a difference of more than 100 s can be asserted below.
    clock->runFor(120);
    const std::size_t before = chat->model()->messages().size();
    zhang_->send(std::string("<message type='chat' id='more-7' to='") + kLiNode
        + "@orbalt.test'><body>还有一件事</body></message>");
    ASSERT_TRUE(zhang_->roundTrip());
    for (int i = 0; i < 3; ++i) {
        // A second between the letters gives them different time stamps, so there is one newest
        // message and its time can be told from the others.
        clock->runFor(1);
        const std::string text = "第" + std::to_string(i + 1) + "封信";
        const std::string jid = registerLetter(textContent(text));
        ASSERT_NO_FATAL_FAILURE(
            sendLetter("letter-7-" + std::to_string(i), jid, textContent(text)));
    }
    // One text and three letters make the 4 expected. The exact count is asserted after settling,
    // so a message added twice would be noticed.
    ASSERT_TRUE(settle([&] { return chat->model()->messages().size() >= before + 4; }));
    EXPECT_TRUE(testsupport::settleNetwork());
    clock->runUntilIdle();
    ASSERT_EQ(chat->model()->messages().size(), before + 4);
    const auto newest = chat->model()->messages().back();
    ASSERT_EQ(newest->messageID, "letter-7-2");
    ASSERT_GT(newest->timeStamp, answered + 100);
    auto listed = list_->engine()->isSessionExistWithID(kZhangSession);
    ASSERT_TRUE(listed);
    // The row must already carry the newest time while the chat is open. Otherwise the checks
    // after the pop could not tell a time that was kept from one that had just been repaired.
    ASSERT_EQ(listed->timeStampShow, newest->timeStamp);
    const std::string summary = listed->sessionDetailText;

    nav_->popViewController(true);
    clock->runFor(1);
    clock->runUntilIdle();
    window->layoutIfNeeded();
    // Shows that the hand-back really took place, and once. Without it the times below would be
    // unchanged for want of anything that could change them.
    ASSERT_EQ(handBack->handed, 1);

    auto entry = list_->engine()->isSessionExistWithID(kZhangSession);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->timeStampShow, newest->timeStamp);
    EXPECT_EQ(entry->timeStampSort, newest->timeStamp);
    EXPECT_EQ(entry->sessionDetailText, summary);
    EXPECT_EQ(entry->unReadCount, 0);
    auto shown = std::dynamic_pointer_cast<JTSessionListCell>(
        table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 }));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->sessionInfo());
    EXPECT_EQ(shown->sessionInfo()->sessionID, kZhangSession);
    EXPECT_EQ(shown->sessionInfo()->timeStampShow, newest->timeStamp);
    auto stored = JTIMSessionDataBaseNew::shareInstance()->sessionWithID(kZhangSession);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timeStampShow, newest->timeStamp);
    EXPECT_EQ(stored->timeStampSort, newest->timeStamp);
    EXPECT_EQ(stored->sessionDetailText, summary);
}

// "稍后再听" reports read_later and closes; her chat with 张伟 shows the letter's bubble with its
// red dot, and a tap on it plays the voice and marks it read in the store.
TEST_F(UrgentReceiveScenarioTest, ListenLaterThenTheChatBubblePlaysIt)
{
    const std::string link = uploadVoice(1.5);
    ASSERT_FALSE(link.empty());
    const std::string jid = registerLetter(voiceContent(link, "2"));
    ASSERT_NO_FATAL_FAILURE(sendLetter("voice-2", jid, voiceContent(link + "?l=1.500000", "2")));
    ASSERT_TRUE(popupsUpTo(1));
    auto popup = popups().front();
    ASSERT_TRUE(settle([&] { return popup->JMXAudioContentView()->isEnabled(); }));
    // The same button serves both kinds of letter, and its tag tells which report a tap sends.
    // Here it must be the read-later one for the counts below to mean anything.
    ASSERT_EQ(popup->readBtn()->tag(), JTJMXReadPopupView::kReadLaterTag);
    ASSERT_TRUE(ui::drive::tap(*popup->readBtn()));
    ASSERT_TRUE(settle([&] { return popup->isClosed(); }));
    EXPECT_EQ(reports(jid, "read_later"), 1);
    EXPECT_EQ(reports(jid, "read"), 0);

    // Her conversation with 张伟, opened from its row.
    auto& table = *list_->sessionTableView();
    ASSERT_GE(table.numberOfRowsInSection(JTSessionListVC::kNormalSection), 1);
    auto row = table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController()));
    }));
    auto chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
    clock->runFor(0.5);
    window->layoutIfNeeded();
    std::shared_ptr<JTChatJmxAudioCell> bubble;
    // The bubble is looked up by message ID, because the chat may show other cells. The cast gives
    // null for cells of another kind, and the model is checked before its ID is read.
    for (const auto& cell : chat->chatTableView()->visibleCells())
        if (auto audio = std::dynamic_pointer_cast<JTChatJmxAudioCell>(cell);
            audio && audio->messageModel() && audio->messageModel()->messageID == "voice-2")
            bubble = audio;
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->redImageView()->isHidden()) << "not played yet";
    ASSERT_TRUE(settle([&] { return bubble->backMaskBtn()->isEnabled(); }));
    // A reader report rewrites the stored letter after the bubble was filled: playing it must
    // not put the bubble's older copy back.
    auto before = JTIMSessionDataBaseNew::shareInstance()->messageWithID("voice-2");
    ASSERT_TRUE(before);
    // A space after the closing brace leaves the JSON with the same meaning but makes the stored
    // text differ from the bubble's copy, so a write-back of the older copy would show.
    const std::string rewritten = before->msg + " ";
    ASSERT_TRUE(JTIMSessionDataBaseNew::shareInstance()->updateMessageBody("voice-2", rewritten));

    bool started = false;
    // The observer refers to a local flag, so it is removed before the test ends. It compares the
    // message ID, so that only the start of this voice counts.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, chatntf::kAudioDidStart, [&](const foundation::Notification& n) {
            started |= n.userInfo.get(chatntf::kMessageIdKey).string() == "voice-2";
        });
    ASSERT_TRUE(ui::drive::tap(*bubble->backMaskBtn()));
    clock->runUntilIdle();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(started) << "the tap after 稍后再听 still plays";
    EXPECT_TRUE(bubble->redImageView()->isHidden());
    auto stored = JTIMSessionDataBaseNew::shareInstance()->messageWithID("voice-2");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isRead);
    // Both must hold in the same stored row: the read mark was set, and the body is still the
    // rewritten one.
    EXPECT_EQ(stored->msg, rewritten);
    clock->runFor(2);
    clock->runUntilIdle();
    EXPECT_TRUE(testsupport::settleNetwork());
    EXPECT_EQ(reports(jid, "read_later"), 1);
}

// With her chat with 张伟 open, a voice letter and then a text letter pop up over it. Playing the
// voice from its bubble in the chat closes the older pop-up, its own; the newer one stays in
// the pile and takes the first slot.
TEST_F(UrgentReceiveScenarioTest, AnOlderPopupClosedFromTheChatLeavesTheNewerInThePile)
{
    zhang_->send(std::string("<message type='chat' id='hello-1' to='") + kLiNode
        + "@orbalt.test'><body>在吗</body></message>");
    ASSERT_TRUE(zhang_->roundTrip());
    auto& table = *list_->sessionTableView();
    ASSERT_TRUE(
        settle([&] { return table.numberOfRowsInSection(JTSessionListVC::kNormalSection) >= 1; }));
    auto row = table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController()));
    }));
    auto chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
    clock->runFor(0.5);

    const std::string link = uploadVoice(1.5);
    ASSERT_FALSE(link.empty());
    const std::string voiceJid = registerLetter(voiceContent(link, "2"));
    ASSERT_NO_FATAL_FAILURE(
        sendLetter("voice-4", voiceJid, voiceContent(link + "?l=1.500000", "2")));
    ASSERT_TRUE(popupsUpTo(1));
    const std::string textJid = registerLetter(textContent("明天上午十点开会"));
    ASSERT_NO_FATAL_FAILURE(sendLetter("text-4", textJid, textContent("明天上午十点开会")));
    ASSERT_TRUE(popupsUpTo(2));
    auto shown = popups();
    ASSERT_EQ(shown.size(), 2u);
    auto older = shown[0];
    auto newer = shown[1];
    ASSERT_EQ(older->JMXMessageModel()->messageID, "voice-4");
    EXPECT_EQ(older->superviewPtr(), chat->view()->window()) << "over the open chat";
    ASSERT_TRUE(settle([&] { return older->JMXAudioContentView()->isEnabled(); }));

    window->layoutIfNeeded();
    std::shared_ptr<JTChatJmxAudioCell> bubble;
    for (const auto& cell : chat->chatTableView()->visibleCells())
        if (auto audio = std::dynamic_pointer_cast<JTChatJmxAudioCell>(cell);
            audio && audio->messageModel() && audio->messageModel()->messageID == "voice-4")
            bubble = audio;
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(settle([&] { return bubble->backMaskBtn()->isEnabled(); }));
    // Counts the starts instead of setting a flag: the pop-up and the bubble belong to the same
    // letter, and a second start by the other would go unseen with a flag.
    int starts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, chatntf::kAudioDidStart, [&](const foundation::Notification& n) {
            starts += n.userInfo.get(chatntf::kMessageIdKey).string() == "voice-4";
        });
    // The bubble's own action: the pile covers the chat, so no finger reaches it.
    bubble->playAudioAction();
    // Longer than the 1.5 s voice, so it has ended by the time the pop-up is checked.
    clock->runFor(2);
    clock->runUntilIdle();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(starts, 1) << "the letter plays once";
    EXPECT_TRUE(older->isClosed()) << "its letter was played to the end";
    EXPECT_FALSE(newer->isClosed());
    clock->runFor(0.6);  // the pile's move
    ASSERT_EQ(popups().size(), 1u);
    // The pointer is compared, so this is the very pop-up that was second before, moved up to slot
    // 0, and not a new one opened for the same letter.
    EXPECT_EQ(popups().front(), newer);
    EXPECT_EQ(cardCentre(*newer), slot(0));
    EXPECT_EQ(newer->superviewPtr(), chat->view()->window());
    ASSERT_TRUE(settle([&] { return reports(voiceJid, "read") >= 1; }));
    ASSERT_TRUE(zhangHearsReadOf(voiceJid));
    EXPECT_TRUE(testsupport::settleNetwork());
    // The voice could be reported from the bubble and from its pop-up. After everything has
    // settled there must be a single report, and none for the text that is still open.
    EXPECT_EQ(reports(voiceJid, "read"), 1);
    EXPECT_EQ(reports(textJid, "read"), 0);
}

// The voice fetch cut half-way by a proxy: the spinner stops, nothing is cached, and the next
// tap fetches it again and plays it.
TEST_F(UrgentReceiveScenarioTest, ACutVoiceFetchIsFetchedAgainByTheNextTap)
{
    const std::string direct = uploadVoice(1.5);
    ASSERT_FALSE(direct.empty());
    proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", platform_->port());
    ASSERT_TRUE(proxy_->start());
    const std::string port = std::to_string(platform_->port());
    std::string link = direct;
    // Swaps the platform's port for the proxy's, so the fetch goes through the proxy. The slash in
    // the search makes sure that the whole port is matched; the length of the port plus 1 covers
    // the colon and the digits and leaves the slash in place.
    link.replace(
        link.find(":" + port + "/"), port.size() + 1, ":" + std::to_string(proxy_->port()));
    // The answer's head and a few bytes of the voice get through, then the connection is reset.
    proxy_->cutAfterBytes(faultproxy::Direction::ToClient, 200);
    // The proxy has to be running and the cut armed before the letter is sent, because the pop-up
    // begins its fetch without a tap. The upload went directly to the platform and is not touched
    // by the cut.
    const std::string jid = registerLetter(voiceContent(link, "2"));
    ASSERT_NO_FATAL_FAILURE(sendLetter("voice-3", jid, voiceContent(link, "2")));
    ASSERT_TRUE(popupsUpTo(1));
    auto popup = popups().front();
    ASSERT_TRUE(settle([&] { return proxy_->byteCutsDone() >= 1; }));
    // The card becomes usable after a failed fetch too, since a tap is the way to try again. Being
    // enabled therefore does not prove that there is a voice; the hidden play picture and the
    // missing cache entry show that there is none.
    ASSERT_TRUE(settle([&] { return popup->JMXAudioContentView()->isEnabled(); }));
    EXPECT_TRUE(popup->activityIndicatorView()->isHidden()) << "the spinner stopped";
    EXPECT_TRUE(popup->audioPlayImageView()->isHidden());
    auto files
        = chatbubble::letterVoiceFilesFor(popup->JMXObject().voiceName, "voice-3", kZhangSession);
    ASSERT_TRUE(files);
    EXPECT_FALSE(chatbubble::isVoiceFetched(*files)) << "no cache entry for a cut fetch";
    EXPECT_FALSE(popup->isClosed());

    ASSERT_TRUE(ui::drive::tap(*popup->JMXAudioContentView()));
    // This tap is for the fetch. The playing is checked by playToTheEnd(), which taps once more
    // when the voice is there and the card is enabled again.
    ASSERT_TRUE(settle([&] { return chatbubble::isVoiceFetched(*files); }));
    ASSERT_TRUE(settle([&] { return popup->JMXAudioContentView()->isEnabled(); }));
    EXPECT_FALSE(popup->audioPlayImageView()->isHidden());
    auto frames = playToTheEnd(*popup, 1.0);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(popup->isClosed());
    ASSERT_TRUE(settle([&] { return reports(jid, "read") >= 1; }));
    ASSERT_TRUE(zhangHearsReadOf(jid));
    // Still one cut at the end, so the second fetch went through the same proxy whole.
    EXPECT_EQ(proxy_->byteCutsDone(), 1u);
}

}  // namespace
