// The soak: two soak clients send texts to each other through the fault proxy while the proxy
// cuts the link, the stand-in restarts its XMPP side and one client is killed and started
// again. Afterwards every own row must be sent (a failed one after one retry) and every text
// held by its peer exactly once. ORBALT_SOAK=full runs the full size; CI runs a small one.
#include "tests/app/soak/SoakTestSupport.h"

#include "app/UI/conversations/engine/JTSendSettler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace soaktest {
namespace {

// The soak ----------------------------------------------------------------------------------

// The soak's size. CI runs the small default; ORBALT_SOAK=full runs 2,000 texts each way with
// 30 cuts, 5 restarts of the stand-in's XMPP side and 3 kills; each figure can be set alone.
struct SoakSize {
    int messages;  // each way
    int cuts;
    int restarts;
    int kills;
    int paceMs;
};

SoakSize soakSize()
{
    bool full = std::string(std::getenv("ORBALT_SOAK") ? std::getenv("ORBALT_SOAK") : "") == "full";
    SoakSize s = full ? SoakSize { 2000, 30, 5, 3, 40 } : SoakSize { 150, 6, 2, 1, 100 };
    s.messages = envInt("ORBALT_SOAK_MESSAGES", s.messages);
    s.cuts = envInt("ORBALT_SOAK_CUTS", s.cuts);
    s.restarts = envInt("ORBALT_SOAK_RESTARTS", s.restarts);
    s.kills = envInt("ORBALT_SOAK_KILLS", s.kills);
    s.paceMs = envInt("ORBALT_SOAK_PACE_MS", s.paceMs);
    return s;
}

enum class Fault { Cut, Restart, Kill };

// The faults in the order they strike, each at a share of the texts handed over (both ways
// together), spread evenly and kept apart.
std::vector<std::pair<double, Fault>> schedule(const SoakSize& size)
{
    std::vector<std::pair<double, Fault>> plan;
    auto spread = [&](int n, Fault f, double shift) {
        for (int i = 0; i < n; ++i)
            plan.emplace_back(0.9 * (i + 1) / (n + 1) + shift, f);
    };
    spread(size.cuts, Fault::Cut, 0);
    spread(size.restarts, Fault::Restart, 0.011);
    spread(size.kills, Fault::Kill, 0.023);
    std::sort(plan.begin(), plan.end());
    return plan;
}

class SoakTest : public SoakTestBase { };

TEST_F(SoakTest, EveryTextEndsOnceAtItsPeerThroughCutsRestartsAndKills)
{
    const SoakSize size = soakSize();
    const auto started = std::chrono::steady_clock::now();
    ClientConfig aliceConfig = config(kAlice, kBob, size.messages);
    ClientConfig bobConfig = config(kBob, kAlice, size.messages);
    aliceConfig.paceMs = bobConfig.paceMs = size.paceMs;
    auto alice = launch(aliceConfig, kAlice);
    auto bob = launch(bobConfig, kBob);
    ASSERT_TRUE(alice && bob);

    // Bob is the one killed: his highest text number over all his runs.
    int bobsEarlierRuns = 0;
    auto handedOver = [&] {
        return alice->view().highestSent()
            + std::max(bobsEarlierRuns, std::max(bob->view().highestSent(), 0));
    };
    int cuts = 0, restarts = 0, kills = 0;
    // Each fault strikes live sessions: both clients logged in again after the one before.
    int aliceLogins = 0, bobLogins = 0;
    for (auto [share, fault] : schedule(size)) {
        const int at = static_cast<int>(share * 2 * size.messages);
        ASSERT_TRUE(waitForClients(
            [&] {
                return handedOver() >= at && alice->view().logins > aliceLogins
                    && bob->view().logins > bobLogins;
            },
            kEventLimit))
            << "the texts stopped at " << handedOver() << " of " << at << ", or a login did not "
            << "come back (logins: alice " << alice->state().logins << ", bob "
            << bob->state().logins << ") before fault " << cuts + restarts + kills;
        aliceLogins = alice->state().logins;
        bobLogins = bob->state().logins;
        switch (fault) {
        case Fault::Cut:
            proxy_->cutAll();
            ++cuts;
            break;
        case Fault::Restart: {
            std::string error;
            ASSERT_TRUE(server_->restartXmpp(&error)) << error;
            ++restarts;
            break;
        }
        case Fault::Kill:
            bobsEarlierRuns = std::max(bobsEarlierRuns, bob->state().highestSent());
            bob->kill();
            bob = launch(bobConfig, kBob, false);
            ASSERT_NE(bob, nullptr);
            // Alice's session lives on; the new run's first login is the one to wait for.
            --aliceLogins;
            bobLogins = 0;
            bobsEarlierRuns = std::max(bobsEarlierRuns, bob->state().createdAtStart);
            ++kills;
            break;
        }
    }
    // Every text handed over; then every send settles (an interrupted one is sent again
    // after the next login, or fails when its window closes).
    ASSERT_TRUE(waitForClients([&] { return handedOver() >= 2 * size.messages; }, kEventLimit));
    auto settle = [&](ClientProcess& p, const char* who) -> std::optional<ClientStatus> {
        const double limit = JTSendSettler::kRetryWindowSeconds + kEventLimit;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(limit));
        for (;;) {
            int events = p.state().events;
            auto st = p.status(kEventLimit);
            if (!st || (st->sending == 0 && st->loggedIn))
                return st;
            double left
                = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !p.waitForNews(events + 1, left)) {
                ADD_FAILURE() << who << " kept " << st->sending << " rows sending";
                return st;
            }
        }
    };
    auto aliceSettled = settle(*alice, "alice");
    auto bobSettled = settle(*bob, "bob");
    ASSERT_TRUE(aliceSettled && bobSettled);
    // Failed rows carry the retry mark: one retry each, then they must end sent.
    int retried = 0;
    for (auto* p : { alice.get(), bob.get() }) {
        auto st = p->status(kEventLimit);
        ASSERT_TRUE(st);
        if (st->failed == 0)
            continue;
        retried += st->failed;
        int answers = p->state().resendAnswers;
        p->command("resend-failed");
        ASSERT_TRUE(
            p->waitFor([&](const auto& s) { return s.resendAnswers > answers; }, kEventLimit));
        auto after = settle(*p, "retry");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->failed, 0);
    }
    // Every text reached its peer before the senders settled; the peers' merges follow.
    (void)waitForClients(
        [&] {
            return alice->view().receivedNow() >= size.messages
                && bob->view().receivedNow() >= size.messages;
        },
        kDrainLimit);
    const bool aliceGotAll = alice->state().receivedNow() >= size.messages;
    const bool bobGotAll = bob->state().receivedNow() >= size.messages;
    aliceLogins = alice->state().logins;
    ASSERT_TRUE(alice->quit(kEventLimit)) << exitReport(alice->state());
    ASSERT_TRUE(bob->quit(kEventLimit)) << exitReport(bob->state());
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    Split aliceRows = split(storedRows(kAlice, kBob), kAlice);
    Split bobRows = split(storedRows(kBob, kAlice), kBob);
    struct Way {
        const char* name;
        const User& sender;
        const Split& from;
        const Split& to;
    };
    int duplicates = 0;
    for (const Way& way : { Way { "alice to bob", kAlice, aliceRows, bobRows },
             Way { "bob to alice", kBob, bobRows, aliceRows } }) {
        SCOPED_TRACE(way.name);
        // Each text number stored once on the sender's side, every one of them.
        EXPECT_EQ(way.from.ownBodies.size(), static_cast<std::size_t>(size.messages));
        std::vector<std::string> unsent, missing, doubled;
        for (const auto& [body, n] : way.from.ownBodies) {
            if (n != 1)
                doubled.push_back(body + " stored " + std::to_string(n) + " times by its sender");
        }
        for (const auto& [id, row] : way.from.own) {
            if (row->msgSendState != 0)
                unsent.push_back(
                    row->msg + " " + id + " state " + std::to_string(row->msgSendState));
            auto got = way.to.received.find(id);
            if (got == way.to.received.end())
                missing.push_back(row->msg + " " + id);
            else if (got->second != 1)
                doubled.push_back(row->msg + " " + id + " held " + std::to_string(got->second));
        }
        for (const auto& [body, n] : way.to.receivedBodies) {
            if (n != 1)
                doubled.push_back(body + " received under " + std::to_string(n) + " ids");
        }
        std::size_t strays = 0;
        for (const auto& [id, n] : way.to.received)
            strays += way.from.own.count(id) ? 0 : 1;
        duplicates += static_cast<int>(doubled.size());
        auto list = [](const std::vector<std::string>& v) {
            std::string out;
            for (std::size_t i = 0; i < v.size() && i < 20; ++i)
                out += "\n  " + v[i];
            return out;
        };
        EXPECT_TRUE(unsent.empty()) << unsent.size() << " rows not sent:" << list(unsent);
        EXPECT_TRUE(missing.empty()) << missing.size() << " texts lost:" << list(missing);
        EXPECT_TRUE(doubled.empty()) << doubled.size() << " repeats:" << list(doubled);
        EXPECT_EQ(strays, 0u) << "received rows no sender row matches";
        std::printf("soak %s: sent %zu, received %zu of them, lost %zu, repeats %zu\n", way.name,
            way.from.own.size(), way.from.own.size() - missing.size(), missing.size(),
            doubled.size());
    }
    EXPECT_TRUE(aliceGotAll);
    EXPECT_TRUE(bobGotAll);
    std::printf("soak: %d texts each way, %d cuts, %d XMPP restarts, %d kills; %d rows needed the "
                "retry, %d repeats; alice logged in %d times; %.1f s\n",
        size.messages, cuts, restarts, kills, retried, duplicates, aliceLogins, seconds);
    RecordProperty("seconds", static_cast<int>(seconds));
    RecordProperty("retried", retried);
    RecordProperty("duplicates", duplicates);
}

}  // namespace
}  // namespace soaktest
