// The reading tests' set-up: the chat tests' signed-in user and window, plus letter
// messages (text or voice, own or received) built as the sender writes them.
#pragma once

#include "app/UI/chat/model/VoiceFetch.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace urgentreadtest {

using chattest::kKnown;
using chattest::kMe;

class LetterTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        chatbubble::resetVoiceCaches();
        clock_->setNow(kSent + 10);
    }
    void TearDown() override
    {
        chatbubble::resetVoiceCaches();
        ChatTest::TearDown();
    }

    static constexpr std::int64_t kSent = 1'767'225'600;

    // The letter body: eight keys, the content JSON as a string.
    static std::string letterBody(const std::string& content, const std::string& unread,
        const std::string& read = "[]", const std::string& jid = "901")
    {
        return R"({"jid":)" + jid + R"(,"corp_id":"1001","create_time":)"
            + std::to_string(kSent * 1000) + R"(,"creator_id":"10001","module":"im_jimao",)"
            + R"("unread_members":)" + unread + R"(,"read_members":)" + read + R"(,"content":)"
            + quoted(content) + "}";
    }
    static std::string quoted(const std::string& s)
    {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }
    static std::string textContent(const std::string& text)
    {
        return R"({"content":)" + quoted(text) + R"(,"type":"text"})";
    }
    static std::string voiceContent(const std::string& link, const std::string& duration)
    {
        return R"({"content":)" + quoted(link) + R"(,"type":"audio","duration":)" + quoted(duration)
            + "}";
    }
    // A letter message, own (to 10003) or received (from 10003).
    static std::shared_ptr<MessageModel> letter(
        const std::string& body, bool incoming, const std::string& id = "m1")
    {
        auto m = text(body, incoming);
        m->attribute = "jimao";
        m->messageID = id;
        m->timeStamp = kSent;
        m->msgSendState = 0;
        m->isRead = !incoming;
        return m;
    }
};

}  // namespace urgentreadtest
