// The older interface's test fixture: the message send fixture (a signed-in user with a peer
// and a group on the IM stand-in, local files, uploads over http to the stand-in), fixed fresh
// ids, a recorder of what each call's blocks heard, and stanzas of the stand-in's log compared
// as XML trees with child order.
#pragma once

#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"
#include "tests/app/EIM_XMPP/ChatManagerSendSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace legacytest {

using namespace imsend;
using Legacy = XMPPManagerLegacy;

// What one legacy call's blocks heard, in order: state reports as (ok, code), code reports as
// (code == 0, code), plus the progress values and the records the state block got.
struct Heard {
    struct Lists {
        std::vector<Outcome> outcomes;
        std::vector<double> progress;
        std::vector<std::shared_ptr<MessageModel>> records;
        int successes = 0;
    };
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();

    Legacy::StateBlock state() const
    {
        return [l = lists](bool ok, std::int32_t code, std::shared_ptr<MessageModel> m) {
            l->outcomes.push_back({ ok, code });
            l->records.push_back(std::move(m));
        };
    }
    Legacy::CodeBlock code() const
    {
        return [l = lists](std::int32_t c) { l->outcomes.push_back({ c == 0, c }); };
    }
    Legacy::ProgressBlock progress() const
    {
        return [l = lists](std::shared_ptr<MessageModel>, double f) { l->progress.push_back(f); };
    }
    Legacy::VoidBlock success() const
    {
        return [l = lists] {
            ++l->successes;
            l->outcomes.push_back({ true, 0 });
        };
    }
    [[nodiscard]] const std::vector<Outcome>& outcomes() const { return lists->outcomes; }
};

// "<name ns attrs(sorted)>text[children]": an element tree with child order, attribute order
// ignored; the client's own namespace on the stanza is left out. A text "*" in `expected`
// matches any text.
// The client's namespace, which a stanza's children inherit: written or not, it is the same.
inline std::string nsOf(const xmpp::XmlElement& e)
{
    return e.xmlns() == "jabber:client" ? std::string() : e.xmlns();
}

inline std::string canonical(const xmpp::XmlElement& e, bool top = true)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const auto& a : e.attributes())
        attributes.emplace_back(a.first, a.second);
    std::sort(attributes.begin(), attributes.end());
    std::string out = "<" + e.name();
    if (!top && !nsOf(e).empty())
        out += " ns=" + nsOf(e);
    for (const auto& [name, value] : attributes)
        if (!(top && name == "xmlns"))
            out += " " + name + "=" + value;
    out += ">" + e.text();
    for (const auto& c : e.children())
        out += canonical(c, false);
    return out + "</" + e.name() + ">";
}

// Whether `got` matches `expected` (wildcard texts and attribute values "*").
inline bool matches(const xmpp::XmlElement& expected, const xmpp::XmlElement& got, bool top = true)
{
    if (expected.name() != got.name() || (!top && nsOf(expected) != nsOf(got)))
        return false;
    // "*" matches any text, "*tail" any text ending in tail.
    const std::string& text = expected.text();
    if (text.starts_with("*") ? !got.text().ends_with(text.substr(1)) : text != got.text())
        return false;
    auto named = [](const xmpp::XmlElement& e) {
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& a : e.attributes())
            if (a.first != "xmlns")
                list.emplace_back(a.first, a.second);
        std::sort(list.begin(), list.end());
        return list;
    };
    auto want = named(expected);
    auto have = named(got);
    if (want.size() != have.size())
        return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i].first != have[i].first
            || (want[i].second != "*" && want[i].second != have[i].second))
            return false;
    if (expected.children().size() != got.children().size())
        return false;
    for (std::size_t i = 0; i < got.children().size(); ++i)
        if (!matches(expected.children()[i], got.children()[i], false))
            return false;
    return true;
}

class LegacyTest : public ChatManagerSendTest {
protected:
    void SetUp() override
    {
        ChatManagerSendTest::SetUp();
        XmlMessage::setRandomIdSourceForTesting(
            [n = std::make_shared<int>(0)] { return "uuid-" + std::to_string(++*n); });
        legacy_ = Legacy::defaultManager();
        // Fixed ids repeat from test to test; the log holds this test's stanzas only.
        server().clearReceived();
    }

    void TearDown() override
    {
        legacy_.reset();
        Legacy::releaseDefaultManager();
        XmlMessage::setRandomIdSourceForTesting(nullptr);
        ChatManagerSendTest::TearDown();
    }

    std::string peerAddress() const { return peer_ + "#" + kKey + "@orbalt.test/Smack"; }
    std::string roomAddress() const { return group_ + "#" + kKey + "@conference.orbalt.test"; }

    // The message stanzas the server got whose id is `id`.
    std::vector<xmpp::XmlElement> stanzasWithId(const std::string& id) const
    {
        std::vector<xmpp::XmlElement> found;
        for (const auto& r : server().received()) {
            if (r.channel != "xmpp" || !r.text.starts_with("<message"))
                continue;
            auto e = xmpp::XmlElement::parse(r.text);
            if (e && e->attribute("id") == id)
                found.push_back(std::move(*e));
        }
        return found;
    }

    // Waits for the stanza under `id` and compares it with `expected` (XML text).
    void expectStanza(const std::string& id, const std::string& expected)
    {
        // The main queue runs meanwhile: an upload's answer sends the stanza from there.
        ASSERT_TRUE(waitUntil([&] { return !stanzasWithId(id).empty(); }))
            << "nothing sent under " << id;
        auto want = xmpp::XmlElement::parse(expected);
        ASSERT_TRUE(want) << "bad expectation " << expected;
        auto got = stanzasWithId(id);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(matches(*want, got[0]))
            << "expected " << canonical(*want) << "\n     got " << canonical(got[0]);
    }

    // Message stanzas the server got, acknowledgements and receipts left out.
    std::size_t messagesSent() const
    {
        std::size_t n = 0;
        for (const auto& r : server().received())
            n += r.channel == "xmpp" && r.text.starts_with("<message")
                && r.text.find("urn:ravo:xmpp:receipts") == std::string::npos
                && r.text.find("type=\"readed\"") == std::string::npos;
        return n;
    }

    std::size_t uploads() const
    {
        std::size_t n = 0;
        for (const auto& r : server().received())
            n += r.channel == "http" && r.user.find("uploadbynewimagetype") != std::string::npos;
        return n;
    }

    // Lets a send run to its end: uploads answered, the stanza's answer handled, then the
    // deadline's time passed so that any late report would have come.
    void settleAll()
    {
        uploadEnded();
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        clock_->runUntilIdle();
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        clock_->runUntilIdle();
    }

    std::shared_ptr<MessageModel> message(const std::string& to, const std::string& text)
    {
        auto m = std::make_shared<MessageModel>();
        m->to = to;
        m->msg = text;
        return m;
    }

    std::shared_ptr<Legacy> legacy_;
};

}  // namespace legacytest
