// Forwarding against the IM stand-in on loopback through the real bridge, library and stores:
// text to three contacts (one without a conversation), a picture to two, voice (WAV and AMR of
// one name), receipts withheld until the library's deadline on the virtual clock, payloads that
// cannot be sent, ids that cannot name a folder, and a sender stopped with work under way.
#include "app/UI/conversations/engine/JTForwardSender.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "tests/app/UI/conversations/engine/ForwardTestSupport.h"
#include "tests/support/EndOfTests.h"
#include "tests/support/ImRoundTrip.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"
#include "testservers/im/ImServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using forwardtest::jpegBytes;
using forwardtest::TestPicture;

// Contacts carry the same corp as the number 1001 in SetUp, and every conversation id ends in it,
// so the two must change together.
constexpr const char* kCorp = "1001";
constexpr const char* kKey = "580426vk";
constexpr const char* kPassword = "907531";

imserver::ImServer& server()
{
    static std::unique_ptr<imserver::ImServer> instance = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        // Guids and time stamps on the test's clock, as the client's own messages are.
        o.nowMillis
            = [] { return static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000); };
        o.requireTls = false;
        auto s = std::make_unique<imserver::ImServer>(o);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        // Its threads end before main returns, not in the exit handlers.
        testsupport::atEndOfTests([server = s.get()] { server->stop(); });
        return s;
    }();
    return *instance;
}

// Runs the main run loop while waiting, so callbacks due on it can arrive. The limit of 30 turns
// an event that never comes into a failed assertion at the caller rather than a hang.
bool wait(const std::function<bool()>& done)
{
    return foundation::RunLoop::main().runUntil(done, 30);
}

// The signed-in user of one test. The id differs from test to test and the corp is fixed, which
// together give the user's folders their place.
class FixedUser : public JTCurrentUserProvider {
public:
    explicit FixedUser(std::string user)
        : user_(std::move(user))
    {
    }
    [[nodiscard]] std::string userID() const override { return user_; }
    [[nodiscard]] std::string corpID() const override { return kCorp; }

private:
    std::string user_;
};

// 8 kHz mono 16-bit silence of `seconds`.
foundation::Data wavBytes(double seconds)
{
    // The fraction of a sample is cut off. 2.5 seconds gives 20000 samples and 40000 data bytes,
    // so 40044 bytes with the 44-byte header.
    auto samples = static_cast<std::uint32_t>(seconds * 8000);
    std::uint32_t dataBytes = samples * 2;
    foundation::Data out;
    // Writes the low `n` bytes of `v`, lowest first, as RIFF wants: 8000 is 0x1F40 and goes out as
    // 40 1F 00 00.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(t[i]));
    };
    tag("RIFF");
    // The RIFF size counts what follows this field: 36 more header bytes and the samples, 40036
    // for 2.5 seconds.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(8000, 4);
    // Bytes per second: 8000 samples of 2 bytes. The next two fields are the 2 bytes of one sample
    // frame and its 16 bits.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    // Zero is the middle level of signed 16-bit samples, so the zero fill is silence.
    out.resize(out.size() + dataBytes, 0);
    return out;
}

// What the conversation list would do, recorded: the listed conversations, the rows listed
// (with the stored state of the forwarded record at that moment), hand-overs and alerts.
class RecordingHost : public JTForwardSenderHost {
public:
    // Looked up by the bare contact id, not the conversation id. Null stands for a contact without
    // a listed conversation, for which the sender has to make one.
    std::shared_ptr<JTSessionInfo> isSessionExistWithContacter(const JTContacter& c) override
    {
        auto it = listed.find(c.contacterID);
        return it == listed.end() ? nullptr : it->second;
    }
    void refreshDataWithSession(const std::shared_ptr<JTSessionInfo>& session) override
    {
        refreshed.push_back(session->sessionID);
        // Reads the store during the call, which is what shows whether the record was saved before
        // its row was listed. -1 means that nothing was stored yet.
        auto stored = JTIMSessionDataBaseNew::shareInstance()->messagesWithSession(*session);
        storedStateWhenListed.push_back(stored.empty() ? -1 : stored.back()->msgSendState);
    }
    bool deliverToOpenChat(
        const std::string& sessionID, const std::shared_ptr<MessageModel>& message) override
    {
        // True only for the open conversation; the empty default matches no conversation id. A
        // message taken here is expected to make no sound, which the sound counts of the text test
        // rely on.
        if (sessionID != openChat)
            return false;
        handedOver.push_back(message->messageID);
        return true;
    }
    void playInMsgSound() override { ++sounds; }

    std::map<std::string, std::shared_ptr<JTSessionInfo>> listed;  // by contact id
    // A conversation id as imName() builds it, with the corp, unlike the keys of `listed`.
    std::string openChat;
    std::vector<std::string> refreshed;
    // Runs parallel to `refreshed`: entry i is the state found when row i was listed.
    std::vector<std::int64_t> storedStateWhenListed;
    std::vector<std::string> handedOver;
    int sounds = 0;
};

// One completion notification, with what could be seen at the moment it arrived.
struct Completion {
    std::shared_ptr<MessageModel> record;
    // 0 is sent and receipted, 1 waiting for the receipt, 2 failed; -1 means the store held no
    // such record.
    std::int64_t storedState;  // read from the store when the notification came
    bool progressBefore;
};

class JTForwardSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the first call of server(), whose time stamps are read from the shared
        // clock.
        foundation::Clock::setShared(clock_);
        // Pins the network state, so that the result does not hang on the connection of the
        // machine running the tests.
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        auto& im = ImServiceSettings::current();
        im.configServiceUrl = "http://127.0.0.1:" + std::to_string(server().httpPort());
        im.allowPlaintextStream = true;
        ImMediaUploader::settings().scheme = "http";

        static int counter = 0;
        int base = 40000 + 10 * ++counter;
        me_ = std::to_string(base);
        for (int i = 1; i <= 3; ++i) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = std::to_string(base + i);
            c->name = "联系人" + std::to_string(i);
            c->corpID = 1001;
            contacts_.push_back(c);
            ASSERT_TRUE(server().addUser(
                { c->contacterID + "_" + kCorp + "#" + kKey, kPassword, c->name, "", "" }));
        }
        ASSERT_TRUE(server().addUser({ me_ + "_" + kCorp + "#" + kKey, kPassword, "me", "", "" }));
        // The user is in place before the store is opened; TearDown lets go of them in the
        // opposite order.
        JTCurrentUserProvider::install(std::make_shared<FixedUser>(me_));
        store_ = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_NE(store_, nullptr);

        auto& center = foundation::NotificationCenter::defaultCenter();
        // Only the ids are kept. The completion observer below looks them up to tell whether
        // progress came first.
        center.addObserver(this, JTForwardSender::kProgressNtf, [this](const auto& n) {
            progressed_.insert(n.userInfo.get("messageIdKey").string());
            EXPECT_TRUE(n.userInfo.get("progressKey").isNumber());
        });
        center.addObserver(this, JTForwardSender::kCompleteNtf, [this](const auto& n) {
            // `n` has a deduced type here, so the call needs the word `template` to parse.
            auto record = n.userInfo.get("messageModel").template objectAs<MessageModel>();
            ASSERT_NE(record, nullptr);
            std::int64_t stored = -1;
            // The store is read inside the handler on purpose: a completion posted ahead of the
            // save would show the old state here, while a look after the wait could find it
            // already corrected.
            for (const auto& m : store_->messagesWithSessionID(record->to, 0, 100)) {
                if (m->messageID == record->messageID)
                    stored = m->msgSendState;
            }
            completed_.push_back({ record, stored, progressed_.contains(record->messageID) });
        });

        JTIM_SDK_Manager::initXmppSDK();
        bool done = false, ok = false;
        // Either outcome sets `done`, so a refused login fails at once on `ok` and does not use up
        // the whole wait.
        JTIM_SDK_Manager::xmppLogin(
            [&] { ok = done = true; }, [&](const NRIMError&) { done = true; });
        ASSERT_TRUE(wait([&] { return done; }));
        ASSERT_TRUE(ok);

        sender_ = JTForwardSender::create(host_, bridge(), queue_);
    }

    void TearDown() override
    {
        // The observers capture the fixture, so they go first; a notification posted during the
        // shutdown below must not reach them.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        server().clearReplyRules();
        // The sender's bridge functions also capture the fixture and call into the managers, so it
        // is let go before those are released.
        sender_.reset();
        NRIMCommon::defaultManager()->goOffLine();
        // Virtual time only moves when told to. Work set off by going offline gets its chance to
        // run here, while the managers still exist.
        clock_->runFor(5);
        clock_->runUntilIdle();
        NRIMChatManager::releaseDefaultManager();
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        ImAddress::setDomain({});
        ImServiceSettings::current() = ImServiceSettings {};
        ImMediaUploader::settings() = {};
        foundation::Reachability::setStatusOverride(std::nullopt);
        JTIMSessionDataBaseNew::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        // Left to the end because the steps above still run on the test's clock.
        foundation::Clock::setShared(nullptr);
    }

    // The engine's wiring over the real bridge; records to a contact in `withheld_` get no
    // receipt from the stand-in.
    JTForwardBridge bridge()
    {
        JTForwardBridge b;
        // Every record handed to the bridge passes here first, so `sent_` shows what the sender
        // tried to send. The rule must be set before the send itself, or the receipt could come
        // back ahead of it.
        auto withhold = [this](const std::shared_ptr<MessageModel>& record) {
            sent_.push_back(record);
            if (withheld_.contains(record->to))
                server().addReplyRule({ record->messageID, 0, true, -1 });
        };
        b.sendTextMessage = [withhold](auto record, auto progress, auto result) {
            withhold(record);
            JTIM_SDK_Manager::sendTextMessage(record, std::move(progress),
                [result](bool ok, const std::shared_ptr<MessageModel>& m) { result(ok, m); });
        };
        // The picture call reports the record along with the progress and gives its result as
        // record, then flag. Both are turned into the bridge's form: the fraction alone, and flag,
        // then record.
        b.sendImageMessage = [withhold](auto record, auto progress, auto result) {
            withhold(record);
            JTIM_SDK_Manager::sendImageMessage(
                record, [progress](const std::shared_ptr<MessageModel>&, double f) { progress(f); },
                [result](const std::shared_ptr<MessageModel>& m, bool ok) { result(ok, m); });
        };
        b.sendVoiceMessage = [withhold](auto record, auto progress, auto result) {
            withhold(record);
            JTIM_SDK_Manager::sendVoiceMessage(record, std::move(progress),
                [result](bool ok, const std::shared_ptr<MessageModel>& m) { result(ok, m); });
        };
        // Takes the place of a real encoder and ignores the second argument. It gives nothing both
        // for a value that is no TestPicture and for a TestPicture made without bytes; the failure
        // test uses each.
        b.encodeJPEG = [](const foundation::Value& picture, double) {
            auto p = picture.objectAs<TestPicture>();
            return p ? p->jpeg : std::nullopt;
        };
        return b;
    }

    // The id by which a contact is known in a record's `to`, as a conversation and as a cache
    // folder: 40011_1001 for contact 0 of the first test.
    std::string imName(std::size_t contact) const
    {
        return contacts_[contact]->contacterID + "_" + kCorp;
    }

    // Lists a stored conversation of the contact, as the list would hold it.
    void list(std::size_t contact, bool silenced = false)
    {
        auto s = sessionWithContacter(*contacts_[contact]);
        // Set before the save, so that the stored conversation and the listed one agree.
        s->isSilence = silenced;
        ASSERT_TRUE(updateLocalSave(s));
        host_->listed[contacts_[contact]->contacterID] = s;
    }

    // Calls the sender's handler directly with a notification built by hand, so the work it does
    // at once is finished when this returns and later work waits for the run loop.
    void post(const char* name, JTForwardSender::Contacts to, foundation::Value content)
    {
        foundation::Array people;
        for (auto& c : to)
            people.emplace_back(c);
        foundation::Dictionary info;
        info.set("userInfoKey", std::move(people));
        info.set("messageContentKey", std::move(content));
        foundation::Notification n { name, {}, std::move(info) };
        // Made into a string because comparing two `const char*` would compare addresses. A name
        // that is neither text nor picture goes to the voice handler.
        if (name == std::string(JTForwardSender::kTextNtf))
            sender_->sendXmppTextWithContacter(n);
        else if (name == std::string(JTForwardSender::kImageNtf))
            sender_->sendXmppImageWithContacter(n);
        else
            sender_->sendXmppAudioWithContacter(n);
    }

    // Waits for at least `n` completions, then for a round trip of the user's stream (every
    // receipt the stand-in sent before is handled) and the queues to settle: true when exactly
    // `n` came.
    bool completedCount(std::size_t n)
    {
        // `n` counts from the start of the test, not from the last call, so tests with several
        // cases pass the earlier total plus what they expect.
        if (!wait([&] { return completed_.size() >= n; }))
            return false;
        EXPECT_TRUE(testsupport::imRoundTrip());
        EXPECT_TRUE(clock_->runUntilIdle());
        EXPECT_EQ(completed_.size(), n);
        return completed_.size() == n;
    }

    // Message stanzas the stand-in got from the user with the stanza id `id`, the library's
    // acknowledgements of the server's receipts left out.
    std::size_t stanzasWithID(const std::string& id) const
    {
        std::size_t n = 0;
        // The log is shared by all tests of the process; looking for one message id is what keeps
        // the count to this test.
        for (const auto& r : server().received()) {
            if (r.channel == "xmpp" && r.text.starts_with("<message")
                && r.text.find("urn:ravo:xmpp:receipts") == std::string::npos
                && r.text.find("id=\"" + id + "\"") != std::string::npos)
                ++n;
        }
        return n;
    }

    std::vector<std::string> filesIn(std::size_t contact) const
    {
        // A folder that was never made gives an empty list, the same as an empty folder.
        std::vector<std::string> names;
        auto folder = NSUtil::sessionCacheDir(me_, kCorp, imName(contact));
        if (folder && std::filesystem::exists(*folder)) {
            for (const auto& e : std::filesystem::directory_iterator(*folder))
                names.push_back(e.path().filename().string());
        }
        // Directory order is unspecified. The voice test relies on the sorting to find .amr ahead
        // of .wav.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first so that it is destroyed last, after the members that may still have files
    // under it.
    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    // The serial queue handed to the sender for its work.
    std::shared_ptr<foundation::DispatchQueue> queue_
        = foundation::DispatchQueue::createSerial("receive.msg.queue");
    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::shared_ptr<JTForwardSender> sender_;
    std::shared_ptr<JTIMSessionDataBaseNew> store_;
    std::string me_;
    JTForwardSender::Contacts contacts_;
    // Ids in the form of imName(), to be filled before the post, since the bridge looks at them on
    // each send.
    std::set<std::string> withheld_;
    // In the order the records reached the bridge, which can differ from the order in which they
    // complete.
    std::vector<std::shared_ptr<MessageModel>> sent_;
    std::set<std::string> progressed_;
    std::vector<Completion> completed_;
};

TEST_F(JTForwardSenderTest, TextGoesToEachContactInOrderAndSettlesOnItsReceipt)
{
    struct Case {
        const char* name;
        std::string openChat;  // contact index as text, "" for none
        bool silenceFirst;
        // Three messages, less the one shown in an open chat or the one to a silenced
        // conversation.
        int sounds;
    };
    const Case cases[] = {
        { "NoChatOpen", "", false, 3 },
        { "ChatOfTheThirdOpen", "2", false, 2 },
        { "FirstSilenced", "", true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Contact 1 is unlisted again for each case, though the conversation made for it by an
        // earlier case stays in the store.
        host_->listed.clear();
        list(0, c.silenceFirst);
        list(2);  // contact 1 has no conversation yet
        host_->openChat = c.openChat.empty() ? "" : imName(std::stoul(c.openChat));
        std::string text = std::string("转发 ") + c.name;
        // Completions pile up over the cases: 0, 3 and 6 at the start of each.
        std::size_t before = completed_.size();
        host_->refreshed.clear();
        host_->storedStateWhenListed.clear();
        host_->handedOver.clear();
        host_->sounds = 0;

        post(JTForwardSender::kTextNtf, contacts_, foundation::Value(text));
        // The run loop has not turned since the post, so a row listed by now would mean that the
        // handler did the work itself.
        EXPECT_TRUE(host_->refreshed.empty()) << "listed before the handler returned";
        ASSERT_TRUE(completedCount(before + 3));

        EXPECT_EQ(host_->refreshed, (std::vector<std::string> { imName(0), imName(1), imName(2) }));
        // 1 for each row: the record was already stored, and still waiting, when its conversation
        // was listed.
        EXPECT_EQ(host_->storedStateWhenListed, (std::vector<std::int64_t> { 1, 1, 1 }));
        EXPECT_EQ(host_->sounds, c.sounds);
        EXPECT_EQ(host_->handedOver.size(), c.openChat.empty() ? 0u : 1u);
        for (std::size_t i = before; i < completed_.size(); ++i) {
            const auto& done = completed_[i];
            EXPECT_EQ(done.record->msg, text);
            EXPECT_EQ(done.record->msgSendState, 0);
            EXPECT_EQ(done.storedState, 0) << "completion posted before the state was stored";
            EXPECT_TRUE(done.progressBefore);
            EXPECT_EQ(done.record->fileType, MessageModel::kText);
        }
        ASSERT_EQ(sent_.size(), 3u);
        for (const auto& record : sent_)
            EXPECT_EQ(stanzasWithID(record->messageID), 1u);
        // The library's deadline passes over settled records without a second completion.
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
        clock_->runUntilIdle();
        EXPECT_EQ(completed_.size(), before + 3);
        sent_.clear();
        auto made = store_->sessionWithID(imName(1));
        ASSERT_NE(made, nullptr) << "the new conversation is stored";
        EXPECT_EQ(made->sessionName, "联系人2");
    }
}

TEST_F(JTForwardSenderTest, AWithheldReceiptFailsAtTheLibrarysDeadline)
{
    // Contact 0 gets its receipt as usual, which shows that one silent contact does not hold up
    // the others.
    withheld_.insert(imName(1));
    post(JTForwardSender::kTextNtf, { contacts_[0], contacts_[1] }, foundation::Value("等回执"));
    ASSERT_TRUE(completedCount(1));
    EXPECT_EQ(completed_[0].record->to, imName(0));
    EXPECT_EQ(completed_[0].record->msgSendState, 0);
    ASSERT_EQ(sent_.size(), 2u);
    // The stanza travels over a real socket, whatever the virtual clock says. Waiting for its
    // arrival makes sure that time is moved on for a message that has really gone out.
    ASSERT_TRUE(wait([&] { return stanzasWithID(sent_[1]->messageID) >= 1; }));

    // Stops one second short of the deadline; the two seconds added below end one second past it.
    // The failure is so pinned to that span.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds - 1);
    clock_->runUntilIdle();
    EXPECT_EQ(completed_.size(), 1u) << "failed before the deadline";
    auto pending = store_->messagesWithSessionID(imName(1), 0, 10);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]->msgSendState, 1) << "shown as sent while it waits";

    clock_->runFor(2);
    ASSERT_TRUE(completedCount(2));
    EXPECT_EQ(completed_[1].record->to, imName(1));
    EXPECT_EQ(completed_[1].record->msgSendState, 2);
    EXPECT_EQ(completed_[1].storedState, 2);
    // Still the one stanza from before the deadline: failing a record does not send it again.
    EXPECT_EQ(stanzasWithID(sent_[1]->messageID), 1u) << "resent";
}

TEST_F(JTForwardSenderTest, APictureIsWrittenUnderAFreshNameInEachFolderAndSent)
{
    // Only contact 0 is listed, so the picture also goes to a contact whose conversation has yet
    // to be made.
    list(0);
    post(JTForwardSender::kImageNtf, { contacts_[0], contacts_[1] },
        foundation::Value(std::make_shared<TestPicture>(jpegBytes())));
    ASSERT_TRUE(completedCount(2));
    std::set<std::string> names;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& record = completed_[i].record;
        EXPECT_EQ(record->msgSendState, 0);
        EXPECT_EQ(completed_[i].storedState, 0);
        EXPECT_TRUE(completed_[i].progressBefore);
        EXPECT_EQ(record->fileType, MessageModel::kPicture);
        ASSERT_NE(record->imageChatData, nullptr);
        const auto& image = *record->imageChatData;
        names.insert(image.imageName);
        // The two uploads run side by side: completions come in the order of the receipts.
        std::size_t contact = record->to == imName(0) ? 0 : 1;
        ASSERT_EQ(record->to, imName(contact));
        // Exactly one file per folder, under the name the record carries.
        EXPECT_EQ(filesIn(contact), std::vector<std::string> { image.imageName });
        auto folder = NSUtil::sessionCacheDir(me_, kCorp, imName(contact));
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(image.imagePath, *folder + "/" + image.imageName);
        auto bytes = foundation::FileManager::defaultManager().contents(image.imagePath);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(*bytes, jpegBytes());
        EXPECT_EQ(image.imageName.size(), 36u + 4u) << "a UUID and .jpg";
    }
    // Two different names for one picture: the contacts do not share a file name.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(host_->sounds, 2);
}

TEST_F(JTForwardSenderTest, VoiceKeepsTheWavAndSendsTheAmrUnderOneId)
{
    // The chat is open so that the empty hand-over list at the end means something; with no chat
    // open it would be empty anyway.
    host_->openChat = imName(0);
    post(JTForwardSender::kAudioNtf, { contacts_[0] }, foundation::Value(wavBytes(2.5)));
    ASSERT_TRUE(completedCount(1));
    ASSERT_EQ(sent_.size(), 1u);
    const auto& record = completed_[0].record;
    EXPECT_EQ(record->msgSendState, 0);
    EXPECT_TRUE(completed_[0].progressBefore);
    ASSERT_NE(record->chatVoiceData, nullptr);
    const auto& voice = *record->chatVoiceData;
    auto files = filesIn(0);
    ASSERT_EQ(files.size(), 2u);
    // Cuts the four characters of the extension. Both files must then have this same stem.
    std::string stem = files[0].substr(0, files[0].size() - 4);
    EXPECT_EQ(stem.size(), 36u) << "a UUID";
    EXPECT_EQ(files[0], stem + ".amr");
    EXPECT_EQ(files[1], stem + ".wav");
    // Whole seconds as text, with the fraction dropped: 2.5 becomes "2".
    EXPECT_EQ(voice.duration, "2");
    EXPECT_TRUE(voice.voicePath.ends_with("/" + stem + ".amr"));

    // The stored record is the AMR one under the WAV record's id.
    auto stored = store_->messagesWithSessionID(imName(0), 0, 10);
    // A single record, so the AMR one replaced the WAV one and was not added beside it.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->messageID, record->messageID);
    ASSERT_NE(stored[0]->chatVoiceData, nullptr);
    EXPECT_EQ(stored[0]->chatVoiceData->voicePath, voice.voicePath);
    EXPECT_EQ(stored[0]->msgSendState, 0);
    // Neither shown in the open chat nor alerted.
    EXPECT_TRUE(host_->handedOver.empty());
    EXPECT_EQ(host_->sounds, 0);
}

TEST_F(JTForwardSenderTest, WhatCannotBeSentEndsFailedWithNothingSent)
{
    // An id made of path steps. Used as a folder name it would lead out of the cache folder.
    auto hostile = std::make_shared<JTContacter>();
    hostile->contacterID = "../../escape";
    hostile->name = "坏";
    struct Case {
        const char* name;
        const char* notification;
        foundation::Value content;
        bool hostileContact;
        std::int64_t fileType;
    };
    // The first two pictures fail in the encoder, one without bytes and one that is only a string.
    // The WAV is 12 bytes long: its size field of 4 covers just the word WAVE, with no format or
    // samples after it. The last picture encodes well and fails on the contact's id alone.
    const Case cases[] = {
        { "PictureThatDoesNotEncode", JTForwardSender::kImageNtf,
            foundation::Value(std::make_shared<TestPicture>(std::nullopt)), false,
            MessageModel::kPicture },
        { "NoPictureAtAll", JTForwardSender::kImageNtf, foundation::Value("no picture"), false,
            MessageModel::kPicture },
        { "WavWithoutSamples", JTForwardSender::kAudioNtf,
            foundation::Value(
                foundation::Data { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }),
            false, MessageModel::kVoice },
        { "PictureToAnIdThatNamesNoFolder", JTForwardSender::kImageNtf,
            foundation::Value(std::make_shared<TestPicture>(jpegBytes())), true,
            MessageModel::kPicture },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = completed_.size();
        std::size_t sentBefore = sent_.size();
        post(c.notification, { c.hostileContact ? hostile : contacts_[0] }, c.content);
        ASSERT_TRUE(completedCount(before + 1));
        const auto& done = completed_.back();
        EXPECT_EQ(done.record->msgSendState, 2);
        EXPECT_EQ(done.record->fileType, c.fileType);
        EXPECT_EQ(sent_.size(), sentBefore) << "handed to the bridge";
        // Each case adds one completion and one listed row, so the two counts stay level and
        // `before` serves for both.
        EXPECT_EQ(host_->refreshed.size(), before + 1) << "the record is still listed";
        if (!c.hostileContact) {
            EXPECT_EQ(done.storedState, 2);
            // Failed content leaves no file behind in the contact's folder, for voice as well as
            // pictures.
            EXPECT_TRUE(filesIn(0).empty());
        }
    }
    // Nothing was written outside the IM cache folder.
    auto documents = NSUtil::userDocumentsDir(me_, kCorp);
    ASSERT_TRUE(documents.has_value());
    // Searches the whole temporary home for the last step of the contact's id, both bare and with
    // the corp added.
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (e.path().filename() == "escape" || e.path().filename() == "escape_1001")
            ADD_FAILURE() << "written outside: " << e.path();
    }
}

TEST_F(JTForwardSenderTest, AStoppedSenderStartsNothingButSettlesWhatItStarted)
{
    post(JTForwardSender::kTextNtf, { contacts_[0] }, foundation::Value("停前"));
    // The run loop has not turned since the first post, so stop() always finds that record in the
    // same state.
    sender_->stop();  // the record is built and queued, not yet sent
    post(JTForwardSender::kTextNtf, { contacts_[1] }, foundation::Value("停后"));
    // Exactly one completion: the earlier message is settled as failed and the later one gives no
    // notification at all.
    ASSERT_TRUE(completedCount(1));
    EXPECT_EQ(completed_[0].record->msg, "停前");
    EXPECT_EQ(completed_[0].record->msgSendState, 2);
    EXPECT_EQ(completed_[0].storedState, 2);
    EXPECT_TRUE(host_->refreshed.empty());
    EXPECT_TRUE(sent_.empty());
    // The post after stop() left no trace, not even a stored record.
    EXPECT_TRUE(store_->messagesWithSessionID(imName(1), 0, 10).empty());
}

}  // namespace
