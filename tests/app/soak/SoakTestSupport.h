// The soak tests' set-up: the IM stand-in in this process with two users (Alice 10001 and Bob
// 10003 of corp 1001), the fault proxy in their path, a home folder for each client under one
// throw-away folder, and reading a client's conversation back with the app's own store class
// once its process has ended (never with SQL of our own).
//
// Real processes and sockets run on real time: every wait ends on what a client reported (a
// line, its exit) or on what the stand-in logged, with a generous limit; nothing sleeps.
#pragma once

#include "tests/app/soak/SoakClientProcess.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTDBSource.h"
#include "tests/support/TempHome.h"
#include "testservers/im/ImServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/AppHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace soaktest {

inline constexpr const char* kKey = "appk";
inline constexpr const char* kPassword = "907531";  // the IM settings' shared password
inline constexpr const char* kCorp = "1001";

// The two users: their ids, IM names and stand-in nodes.
struct User {
    const char* id;
    const char* im;
    const char* node;
    const char* prefix;  // of the bodies of their texts
};
inline constexpr User kAlice { "10001", "10001_1001", "10001_1001#appk", "a-" };
inline constexpr User kBob { "10003", "10003_1001", "10003_1001#appk", "b-" };

// Limits of the waits, in real seconds: far above what a loaded 2-core machine needs.
inline constexpr double kStartLimit = 60;
inline constexpr double kEventLimit = 120;
// Once every sender has its receipts, the stand-in has handed everything on: what the peers
// still do (merges, an offline page) takes a second or two.
inline constexpr double kDrainLimit = 60;

inline std::string certs()
{
    return IM_CERT_DIR;
}

inline int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

using Rows = std::vector<std::shared_ptr<MessageModel>>;

class SoakTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        imserver::Options o;
        o.domain = "orbalt.test";
        o.tlsCertFile = certs() + "/server.pem";
        o.tlsKeyFile = certs() + "/server.key";
        server_ = std::make_unique<imserver::ImServer>(o);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        for (const User& u : { kAlice, kBob })
            ASSERT_TRUE(server_->addUser({ u.node, kPassword, u.node, "13800000000", "" }));
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->xmppPort());
        ASSERT_TRUE(proxy_->start());
        server_->setAdvertisedXmppPort(proxy_->port());
        for (const User& u : { kAlice, kBob })
            std::filesystem::create_directories(homeOf(u));
    }

    void TearDown() override
    {
        // ORBALT_SOAK_KEEP=DIR keeps the homes of a failed test (stores and client logs).
        if (const char* keep = std::getenv("ORBALT_SOAK_KEEP"); keep && *keep && HasFailure()) {
            std::error_code ec;
            std::filesystem::copy(home_.path(), keep,
                std::filesystem::copy_options::recursive
                    | std::filesystem::copy_options::overwrite_existing,
                ec);
            std::printf("homes kept in %s%s\n", keep, ec ? (": " + ec.message()).c_str() : "");
        }
        for (const User& u : { kAlice, kBob }) {
            if (HasFailure())
                printLogTail(u);
            (void)JTDBSource::removeHelperWithUserID(u.id, kCorp);
        }
        proxy_->stop();
        server_.reset();
    }

    [[nodiscard]] std::string homeOf(const User& u) const { return (home_.path() / u.id).string(); }
    [[nodiscard]] std::string logOf(const User& u) const
    {
        return (home_.path() / (std::string(u.id) + ".log")).string();
    }

    [[nodiscard]] ClientConfig config(const User& me, const User& peer, int count) const
    {
        ClientConfig c;
        c.home = homeOf(me);
        c.user = me.id;
        c.corp = kCorp;
        c.configUrl = "http://127.0.0.1:" + std::to_string(server_->httpPort());
        c.ca = certs() + "/ca.pem";
        c.appKey = kKey;
        c.peer = peer.im;
        c.count = count;
        c.prefix = me.prefix;
        return c;
    }

    // Starts a client and waits for its start line (and its first login unless told not to).
    std::unique_ptr<ClientProcess> launch(
        const ClientConfig& c, const User& u, bool waitForLogin = true)
    {
        std::string error;
        auto p = ClientProcess::start(c, logOf(u), &error);
        EXPECT_NE(p, nullptr) << error;
        if (!p)
            return nullptr;
        EXPECT_TRUE(
            p->waitFor([](const ClientState& s) { return s.ready || s.exited; }, kStartLimit));
        if (waitForLogin) {
            EXPECT_TRUE(p->waitFor(
                [](const ClientState& s) { return s.logins >= 1 || s.exited; }, kStartLimit));
            EXPECT_GE(p->state().logins, 1) << u.id << " did not log in";
        }
        return p;
    }

    // The rows of `me`'s conversation with `peer`, read from `me`'s home after its client quit
    // or was killed. The test process's own home is set back afterwards.
    [[nodiscard]] Rows storedRows(const User& me, const User& peer) const
    {
        auto previous = foundation::AppHome::setHomeValue();
        foundation::AppHome::setHome(homeOf(me));
        Rows rows;
        if (auto store = JTIMSessionDataBaseNew::create(me.id, kCorp)) {
            std::int64_t count = store->messageCountWithSession(peer.im);
            rows = store->messagesWithSessionID(peer.im, 0, count + 1);
        }
        (void)JTDBSource::removeHelperWithUserID(me.id, kCorp);
        foundation::AppHome::setHome(previous);
        return rows;
    }

    // Moves the time of `me`'s row `messageID` `seconds` into the past, as a restart that long
    // after the message would find it.
    void ageRow(const User& me, const std::string& messageID, std::int64_t seconds) const
    {
        auto previous = foundation::AppHome::setHomeValue();
        foundation::AppHome::setHome(homeOf(me));
        auto store = JTIMSessionDataBaseNew::create(me.id, kCorp);
        ASSERT_NE(store, nullptr);
        auto row = store->messageWithID(messageID);
        ASSERT_NE(row, nullptr);
        row->timeStamp -= seconds;
        EXPECT_TRUE(store->updateMessageTable({ row }));
        store.reset();
        (void)JTDBSource::removeHelperWithUserID(me.id, kCorp);
        foundation::AppHome::setHome(previous);
    }

    // Message stanzas the stand-in got from `u` that carry `messageID`.
    [[nodiscard]] int stanzasFrom(const User& u, const std::string& messageID) const
    {
        auto all = server_->received();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
            return r.channel == "xmpp" && r.user == u.node && r.text.rfind("<message", 0) == 0
                && r.text.find("<body") != std::string::npos
                && r.text.find(messageID) != std::string::npos;
        }));
    }

    void printLogTail(const User& u) const
    {
        std::ifstream in(logOf(u));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::size_t from = lines.size() > 40 ? lines.size() - 40 : 0;
        std::printf("---- last lines of %s's client log ----\n", u.id);
        for (std::size_t i = from; i < lines.size(); ++i)
            std::printf("%s\n", lines[i].c_str());
    }

    testsupport::TempHome home_;
    std::unique_ptr<imserver::ImServer> server_;
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

// How a client's run ended, for the message of a failed quit.
inline std::string exitReport(const ClientState& s)
{
    std::string out = std::string("bye ") + (s.bye ? "said" : "not said") + ", ";
    if (!s.exited)
        out += "still running";
    else if (WIFEXITED(s.exitStatus))
        out += "exit status " + std::to_string(WEXITSTATUS(s.exitStatus));
    else if (WIFSIGNALED(s.exitStatus))
        out += "killed by signal " + std::to_string(WTERMSIG(s.exitStatus));
    for (const auto& e : s.errors)
        out += "; " + e;
    return out;
}

// Own rows (the sender's texts) and received rows (the peer's texts) of one conversation.
struct Split {
    std::map<std::string, std::shared_ptr<MessageModel>> own;  // by id
    std::map<std::string, int> received;  // id -> rows holding it
    std::map<std::string, int> ownBodies;  // body -> own rows holding it
    std::map<std::string, int> receivedBodies;  // body -> received rows holding it
};

inline Split split(const Rows& rows, const User& me)
{
    Split s;
    for (const auto& m : rows) {
        if (m->msg.rfind(me.prefix, 0) == 0) {
            s.own[m->messageID] = m;
            ++s.ownBodies[m->msg];
        } else {
            ++s.received[m->messageID];
            ++s.receivedBodies[m->msg];
        }
    }
    return s;
}

}  // namespace soaktest
