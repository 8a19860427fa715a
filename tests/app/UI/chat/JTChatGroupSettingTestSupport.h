// The settings tests' set-up: A (the signed-in 10001, "我") through the IM bridge signed in to a
// stand-in of the test's own; B (10003 "王五"), C (10005 "赵六") and D (10007 "孙七") known to the
// stand-in and the contacts store, signed in as raw clients on demand. Every time-out runs on the
// virtual clock; waits for socket I/O end on what arrived.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chatsettingtest {

using chattest::kCorp;
using chattest::kMe;
using chattest::kUser;
using chattest::waitUntil;

inline constexpr const char* kB = "10003_1001";
inline constexpr const char* kC = "10005_1001";
inline constexpr const char* kD = "10007_1001";

// Every post of the names given, with the conversation it carries under `key`.
class PostLog {
public:
    PostLog(std::vector<std::string> names, std::string key)
    {
        for (auto& n : names)
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, n, [this, key](const foundation::Notification& note) {
                    posts.push_back(note.name);
                    sessions.push_back(note.userInfo.get(key).objectAs<JTSessionInfo>());
                });
    }
    ~PostLog() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    PostLog(const PostLog&) = delete;
    PostLog& operator=(const PostLog&) = delete;

    std::vector<std::string> posts;
    std::vector<std::shared_ptr<JTSessionInfo>> sessions;
};

inline std::shared_ptr<JTContacter> contact(const std::string& id, const std::string& name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    return c;
}

class SettingsServerTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        JTUserInfoManager::shareInstance()->setName("我");
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        ASSERT_NE(contacts, nullptr);
        for (auto [id, name] : { std::pair { "10005", "赵六" }, { "10007", "孙七" } }) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = id;
            c->corpID = 1001;
            c->name = name;
            ASSERT_TRUE(contacts->insertItemLocalContactData(c));
        }
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
        for (const char* user : { kC, kD })
            ASSERT_TRUE(bridge.server().addUser(
                { node(user), ImServiceSettings::current().imPassword, user, "", "" }));
    }
    void TearDown() override
    {
        peers.clear();
        bridge.signOut(clock_);
        ChatTest::TearDown();
    }

    [[nodiscard]] static std::string node(const std::string& user)
    {
        return chattest::ChatBridge::node(user);
    }

    // `user` signed in on a raw stream of its own; null when it cannot sign in.
    std::shared_ptr<testsupport::RawXmppClient> peer(const std::string& user)
    {
        auto p = std::make_shared<testsupport::RawXmppClient>("");
        if (!p->connect(bridge.server().xmppPort())
            || !p->login(node(user), ImServiceSettings::current().imPassword))
            return nullptr;
        p->presence();
        if (!p->roundTrip())
            return nullptr;
        peers.push_back(p);
        return p;
    }

    // Runs the loop (and the virtual clock, a second at a time) until `done` holds.
    bool settle(const std::function<bool()>& done, double virtualSeconds = 0)
    {
        double ran = 0;
        return waitUntil([&] {
            clock_->runUntilIdle();
            if (done())
                return true;
            if (ran < virtualSeconds) {
                clock_->runFor(1);
                ++ran;
            }
            return false;
        });
    }

    // The group `id` on the stand-in owned by `owner` with `members`, and its stored
    // conversation with the members A knows of.
    std::shared_ptr<JTSessionInfo> group(const std::string& id, const std::string& owner,
        const std::vector<std::string>& members, const std::vector<std::string>& admins = {})
    {
        std::vector<std::string> nodes;
        for (const auto& m : members)
            nodes.push_back(node(m));
        std::vector<std::string> adminNodes;
        for (const auto& m : admins)
            adminNodes.push_back(node(m));
        EXPECT_TRUE(bridge.server().addGroup(
            { id, ImServiceSettings::current().appKey, "晚饭", node(owner), nodes, adminNodes }));
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = id;
        s->buddyID = id;
        s->sessionType = 1;
        s->sessionName = "晚饭";
        auto room = std::make_shared<RoomInfoModel>();
        room->roomJid = id;
        room->roomName = "晚饭";
        room->roomOwner = std::make_shared<RoomMemberModel>(owner, "");
        for (const auto& m : members)
            room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, ""));
        s->roomInfoModel = room;
        EXPECT_TRUE(updateLocalSave(s));
        return s;
    }

    static std::shared_ptr<JTSessionInfo> stored(const std::string& id)
    {
        return JTIMSessionDataBaseNew::shareInstance()->sessionWithID(id);
    }

    // The XMPP stanzas the stand-in got from A holding every one of `parts`.
    [[nodiscard]] std::vector<std::string> sentByMe(const std::vector<std::string>& parts) const
    {
        std::vector<std::string> out;
        for (const auto& r : bridge.server().received()) {
            if (r.channel != "xmpp" || r.user != node(kMe))
                continue;
            bool all = true;
            for (const auto& p : parts)
                all = all && r.text.find(p) != std::string::npos;
            if (all)
                out.push_back(r.text);
        }
        return out;
    }

    chattest::ChatBridge bridge;
    std::vector<std::shared_ptr<testsupport::RawXmppClient>> peers;
};

}  // namespace chatsettingtest
