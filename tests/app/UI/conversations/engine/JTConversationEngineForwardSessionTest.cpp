// Forwarding through the engine against the IM stand-in: the screens' notifications reach the
// engine's forward sender, the records go out through the real bridge and library to real
// peers, the engine lists each conversation, and every record settles on the server's receipt
// with its final state stored before the completion is posted.
#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/UserFolders.h"
#include "tests/app/UI/conversations/engine/ForwardTestSupport.h"

#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace enginetest {
namespace {

constexpr const char* kQianNode = "10006_1001#appk";  // "钱七", no conversation yet

struct Completion {
    std::shared_ptr<MessageModel> record;
    std::int64_t storedState;  // read from the store when the completion came
};

class EngineForwardTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        ASSERT_TRUE(server_->addUser({ kQianNode, kPassword, kQianNode, "", "" }));
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>> {
                 { "10003", "王五" }, { "10005", "赵六" }, { "10006", "钱七" } }) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = id;
            c->corpID = 1001;
            c->name = name;
            ASSERT_TRUE(contacts->insertItemLocalContactData(c));
            people_[id] = c;
        }
        // The stand-in's file service speaks plain HTTP on loopback.
        ImMediaUploader::settings().scheme = "http";
        engine->stop();
        JTConversationEngine::Settings settings;
        settings.reachabilityHost = "127.0.0.1";
        settings.encodeJPEG = [](const foundation::Value& picture, double) {
            auto p = picture.objectAs<forwardtest::TestPicture>();
            return p ? p->jpeg : std::nullopt;
        };
        engine = JTConversationEngine::create(delegate, settings);
        watch_ = foundation::NotificationCenter::defaultCenter().addObserver(
            this, JTForwardSender::kCompleteNtf, [this](const foundation::Notification& n) {
                auto record = n.userInfo.get("messageModel").objectAs<MessageModel>();
                ASSERT_NE(record, nullptr);
                std::int64_t stored = -1;
                for (const auto& m : store_->messagesWithSessionID(record->to, 0, 100)) {
                    if (m->messageID == record->messageID)
                        stored = m->msgSendState;
                }
                completed_.push_back({ record, stored });
            });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObservation(watch_);
        EngineSessionTest::TearDown();
        ImMediaUploader::settings() = {};
    }

    // Lists a stored conversation with the contact, as an earlier run left it.
    void listed(const std::string& id)
    {
        ASSERT_TRUE(updateLocalSave(sessionWithContacter(*people_.at(id))));
    }
    void post(const char* name, const std::vector<std::string>& ids, foundation::Value content)
    {
        foundation::Array to;
        for (const auto& id : ids)
            to.emplace_back(std::static_pointer_cast<foundation::Object>(people_.at(id)));
        foundation::Dictionary info;
        info.set(kUserInfoKey, std::move(to));
        info.set("messageContentKey", std::move(content));
        foundation::NotificationCenter::defaultCenter().post(name, {}, info);
    }
    // The messages with stanza id `id` that `peer` got from the user, after a round trip
    // through the stand-in.
    static std::vector<testsupport::XmlNode> messagesFor(
        testsupport::RawXmppClient& peer, const std::string& id)
    {
        std::vector<testsupport::XmlNode> out;
        auto got = peer.takeBeforeBarrier();
        EXPECT_TRUE(got);
        for (auto& n : got.value_or(std::vector<testsupport::XmlNode> {})) {
            if (n.name == "message" && n.attr("id") == id
                && n.attr("from").rfind(std::string(kMeNode) + "@", 0) == 0)
                out.push_back(std::move(n));
        }
        return out;
    }
    // Barrier for forwards, for after a wait for at least the completions expected: the user's
    // stream has taken a round trip (every receipt handled, every stanza at the stand-in), the
    // library's deadline has passed, and the queues have settled. A completion posted twice, or
    // late, is counted by then.
    [[nodiscard]] bool forwardsSettled()
    {
        if (!testsupport::imRoundTrip())
            return false;
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
        return receiveSettled();
    }
    [[nodiscard]] std::vector<std::string> listedIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& s : engine->norSessionArray())
            ids.push_back(s->sessionID);
        return ids;
    }

    std::map<std::string, std::shared_ptr<JTContacter>> people_;
    std::vector<Completion> completed_;
    foundation::ObservationID watch_ {};
};

TEST_F(EngineForwardTest, TextToThreeContactsOneNewReachesEachAndSettlesOnItsReceipt)
{
    listed("10003");
    clock_->setNow(clock_->now() + 10);
    listed("10005");
    started();
    ASSERT_EQ(listedIDs(), (std::vector<std::string> { "10005_1001", "10003_1001" }));
    std::map<std::string, std::shared_ptr<testsupport::RawXmppClient>> peers {
        { "10003_1001", peer(kWangNode) }, { "10005_1001", peer(kZhaoNode) },
        { "10006_1001", peer(kQianNode) }
    };
    delegate->rows.clear();

    post(JTForwardSender::kTextNtf, { "10003", "10006", "10005" }, foundation::Value("转发的话"));
    ASSERT_TRUE(waitUntil([&] { return completed_.size() >= 3; })) << completed_.size();
    ASSERT_TRUE(forwardsSettled());
    ASSERT_EQ(completed_.size(), 3u);

    std::vector<std::string> order;
    for (const auto& done : completed_) {
        SCOPED_TRACE(done.record->to);
        order.push_back(done.record->to);
        EXPECT_EQ(done.record->msgSendState, 0);
        EXPECT_EQ(done.storedState, 0);
        auto got = messagesFor(*peers.at(done.record->to), done.record->messageID);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(got[0].child("body"));
        EXPECT_EQ(got[0].child("body")->text, "转发的话");
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string> { "10003_1001", "10005_1001", "10006_1001" }));
    // Each conversation moved to the top as its record was stored; the new one was inserted.
    EXPECT_EQ(listedIDs(), (std::vector<std::string> { "10005_1001", "10006_1001", "10003_1001" }));
    EXPECT_EQ(std::count(delegate->rows.begin(), delegate->rows.end(), "insert 2,0"), 1);
    auto qian = engine->isSessionExistWithID("10006_1001");
    ASSERT_NE(qian, nullptr);
    EXPECT_EQ(qian->sessionName, "钱七");
    EXPECT_NE(qian->sessionDetailText.find("转发的话"), std::string::npos);
    EXPECT_EQ(engine->unreadTotal(), 0) << "the user's own records count as read";
    EXPECT_EQ(delegate->tabBadge, std::nullopt);
    for (const char* id : { "10003_1001", "10005_1001", "10006_1001" }) {
        SCOPED_TRACE(id);
        auto stored = store_->messagesWithSessionID(id, 0, 10);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->msg, "转发的话");
        EXPECT_EQ(stored[0]->msgSendState, 0);
    }
}

TEST_F(EngineForwardTest, APictureToTwoIsStoredInEachFolderAndReachesBoth)
{
    listed("10003");
    started();
    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    std::map<std::string, testsupport::RawXmppClient*> peers { { "10003_1001", wang.get() },
        { "10005_1001", zhao.get() } };

    post(JTForwardSender::kImageNtf, { "10003", "10005" },
        foundation::Value(std::make_shared<forwardtest::TestPicture>(forwardtest::jpegBytes())));
    ASSERT_TRUE(waitUntil([&] { return completed_.size() >= 2; })) << completed_.size();
    ASSERT_TRUE(forwardsSettled());
    ASSERT_EQ(completed_.size(), 2u);

    std::set<std::string> names;
    for (const auto& done : completed_) {
        SCOPED_TRACE(done.record->to);
        EXPECT_EQ(done.record->msgSendState, 0);
        EXPECT_EQ(done.storedState, 0);
        EXPECT_EQ(done.record->fileType, MessageModel::kPicture);
        ASSERT_NE(done.record->imageChatData, nullptr);
        const auto& image = *done.record->imageChatData;
        names.insert(image.imageName);
        auto folder = NSUtil::sessionCacheDir(kUser, kCorp, done.record->to);
        ASSERT_TRUE(folder);
        EXPECT_EQ(image.imagePath, *folder + "/" + image.imageName);
        auto bytes = foundation::FileManager::defaultManager().contents(image.imagePath);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(*bytes, forwardtest::jpegBytes());
        EXPECT_EQ(messagesFor(*peers.at(done.record->to), done.record->messageID).size(), 1u);
    }
    EXPECT_EQ(names.size(), 2u) << "a fresh name in each folder";
    EXPECT_EQ(listedIDs(), (std::vector<std::string> { "10005_1001", "10003_1001" }));
    EXPECT_EQ(delegate->sounds, 2);
}

}  // namespace
}  // namespace enginetest
