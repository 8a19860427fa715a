// The chat view tests' set-up: a signed-in user (10001 in corp 1001) on a throw-away home with
// the virtual clock, a contacts store that knows 10003 "王五", the 375x667 screen, a fresh
// application with a key window, and helpers that make messages and WAV files.
#pragma once

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/ContactMemo.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTSessionInfo.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chattest {

using conversationstest::kCorp;
using conversationstest::kKnown;
using conversationstest::kMe;
using conversationstest::kStranger;
using conversationstest::kUser;

class ChatTest : public conversationstest::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        // The profile's switches are kept per signed-in user.
        JTProfile::shareInstance()->setCorpID(foundation::Value(kCorp));
        auto record = std::make_shared<JTUserInfo>();
        record->userID = kUser;
        JTUserInfoManager::shareInstance()->setUserInfo(record);
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        ui::Application::reset();
        ui::TextMeasurer::setShared(nullptr);
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        // The next test's store is another file under the same user and corp.
        chatbubble::forgetMemoizedContacts();
        SignedInTest::TearDown();
    }

    // A text from the contact 10003 to the user (left), or from the user to 10003 (right).
    static std::shared_ptr<MessageModel> text(const std::string& body, bool incoming)
    {
        auto m = MessageModel::create();
        m->from = incoming ? kKnown : kMe;
        m->to = incoming ? kMe : kKnown;
        m->msg = body;
        m->timeStamp = 1'500'000'000;
        return m;
    }
    // What the conversation engine does with a message arriving for `session` (or sent from
    // another device): merged into the store, appended to the conversation in memory.
    static void add(
        const std::shared_ptr<JTSessionInfo>& session, const std::shared_ptr<MessageModel>& m)
    {
        auto store = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_NE(store, nullptr);
        auto merged = JTMessageMerger::merge(*store, m, session);
        ASSERT_TRUE(merged.stored);
        session->messageArray.push_back(m);
        if (merged.session) {
            session->sessionDetailText = merged.session->sessionDetailText;
            session->timeStampShow = merged.session->timeStampShow;
            session->timeStampSort = merged.session->timeStampSort;
            session->unReadCount = merged.session->unReadCount;
        }
    }
    static std::shared_ptr<JTSessionInfo> session(const std::string& id, bool group = false)
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = id;
        s->sessionType = group ? 1 : 0;
        return s;
    }
    // 16-bit mono PCM WAV of `seconds` of a 440 Hz tone.
    static foundation::Data wav(double seconds, int rate = 8000)
    {
        std::vector<std::int16_t> pcm(std::size_t(seconds * rate));
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = std::int16_t(8000 * std::sin(2 * 3.14159265 * 440 * double(i) / rate));
        foundation::Data out;
        out.reserve(44 + pcm.size() * 2);
        auto put32 = [&](std::uint32_t v) {
            for (int k = 0; k < 4; ++k)
                out.push_back(std::uint8_t(v >> (8 * k)));
        };
        auto put16 = [&](std::uint16_t v) {
            out.push_back(std::uint8_t(v));
            out.push_back(std::uint8_t(v >> 8));
        };
        auto tag = [&](const char* t) {
            for (int k = 0; k < 4; ++k)
                out.push_back(std::uint8_t(t[k]));
        };
        std::uint32_t bytes = std::uint32_t(pcm.size() * 2);
        tag("RIFF");
        put32(36 + bytes);
        tag("WAVE");
        tag("fmt ");
        put32(16);
        put16(1);
        put16(1);
        put32(std::uint32_t(rate));
        put32(std::uint32_t(rate * 2));
        put16(2);
        put16(16);
        tag("data");
        put32(bytes);
        for (auto s : pcm)
            put16(std::uint16_t(s));
        return out;
    }

    // Every post of `name`, with its "messageIdKey" ("" when absent), in order.
    struct Recorder {
        explicit Recorder(std::vector<std::string> names)
        {
            for (auto& n : names) {
                foundation::NotificationCenter::defaultCenter().addObserver(
                    this, n, [this](const foundation::Notification& note) {
                        posts.push_back(
                            note.name + ":" + note.userInfo.get("messageIdKey").string());
                    });
            }
        }
        ~Recorder() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
        Recorder(const Recorder&) = delete;
        Recorder& operator=(const Recorder&) = delete;
        std::vector<std::string> posts;
    };

    std::shared_ptr<ui::Window> window;
};

}  // namespace chattest
