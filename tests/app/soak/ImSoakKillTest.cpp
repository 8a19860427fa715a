// Kills and restarts at each step of a send, and texts in flight when the receiver's stream
// dies: one soak client sends, the other receives, each in a process of its own; both stores
// are read back after the clients have ended. An own row must end sent (or failed when the
// restart comes after the settler's window), and the peer must hold each text exactly once.
#include "tests/app/soak/SoakTestSupport.h"

#include "app/UI/conversations/engine/JTSendSettler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>

namespace soaktest {
namespace {

// Kill and restart at each step of a send ------------------------------------------------------

enum class Step {
    BeforeHandOver,  // the link is refused: the text never left
    BeforeReceipt,  // the stand-in took it and relayed it; its receipt never came back
    AfterReceiptBeforeRow,  // the library reported success; the row was not written yet
};

struct KillCase {
    const char* name;
    Step step;
    bool peerRestarts;  // the peer runs anew: its library has forgotten the first copy
    bool stale;  // the restart comes after the settler's window
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoakKillTest : public SoakTestBase, public testing::WithParamInterface<KillCase> { };

TEST_P(SoakKillTest, TheTextEndsOnceAtThePeerAfterTheRestart)
{
    const KillCase& c = GetParam();
    auto bob = launch(config(kBob, kAlice, 0), kBob);
    ASSERT_NE(bob, nullptr);

    ClientConfig alice = config(kAlice, kBob, 1);
    std::unique_ptr<ClientProcess> sender;
    switch (c.step) {
    case Step::BeforeHandOver:
        // Not logged in, the library fails the text at once; the client dies before that
        // answer is handled, so the kill does not race it.
        proxy_->setRejectNew(true);
        alice.sendAtStart = true;
        alice.dieAfterSend = true;
        sender = launch(alice, kAlice, false);
        ASSERT_NE(sender, nullptr);
        // Its last words too: the process can be reaped before its output is read to the end.
        ASSERT_TRUE(
            sender->waitFor([](const auto& s) { return s.exited && s.outputEnded; }, kEventLimit));
        ASSERT_TRUE(sender->state().dying);
        ASSERT_EQ(sender->state().sent.count(1), 1u);
        break;
    case Step::BeforeReceipt:
        // The arrive receipt answers the text, whose first child is in the client namespace;
        // it is the only such answer of the run.
        server_->addReplyRule({ "jabber:client", 0, true, 1 });
        sender = launch(alice, kAlice);
        ASSERT_NE(sender, nullptr);
        ASSERT_TRUE(
            sender->waitFor([](const auto& s) { return s.sent.count(1) > 0; }, kEventLimit));
        ASSERT_TRUE(server_->waitForReceived(
            [&](const imserver::Received& r) {
                return r.user == kAlice.node
                    && r.text.find(sender->state().sent[1]) != std::string::npos;
            },
            std::chrono::seconds(int(kEventLimit))));
        break;
    case Step::AfterReceiptBeforeRow:
        alice.dieAfterReceipt = true;
        sender = launch(alice, kAlice);
        ASSERT_NE(sender, nullptr);
        // Its last words too: the process can be reaped before its output is read to the end.
        ASSERT_TRUE(
            sender->waitFor([](const auto& s) { return s.exited && s.outputEnded; }, kEventLimit));
        ASSERT_TRUE(sender->state().dying);
        break;
    }
    const std::string id = sender->state().sent[1];
    ASSERT_FALSE(id.empty());
    if (c.step != Step::BeforeHandOver) {
        // The peer got the first copy.
        ASSERT_TRUE(bob->waitFor([](const auto& s) { return s.receivedNow() >= 1; }, kEventLimit));
    }
    sender->kill();
    EXPECT_TRUE(sender->state().settled.empty()) << "the send settled before the kill";
    sender.reset();

    // Nothing ended the send: its row is still sending.
    {
        Split rows = split(storedRows(kAlice, kBob), kAlice);
        ASSERT_EQ(rows.own.size(), 1u);
        ASSERT_EQ(rows.own.count(id), 1u);
        EXPECT_EQ(rows.own[id]->msgSendState, 1);
    }
    if (c.stale) {
        // Written older instead of waiting five minutes of real time.
        ageRow(kAlice, id, static_cast<std::int64_t>(JTSendSettler::kRetryWindowSeconds) + 100);
    }
    if (c.peerRestarts) {
        bob->kill();
        bob = launch(config(kBob, kAlice, 0), kBob);
        ASSERT_NE(bob, nullptr);
    }
    const int copiesBefore = stanzasFrom(kAlice, id);
    proxy_->setRejectNew(false);
    server_->clearReplyRules();

    sender = launch(config(kAlice, kBob, 1), kAlice);
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(sender->waitFor([](const auto& s) { return s.settled.count(1) > 0; }, kEventLimit));
    EXPECT_EQ(sender->state().settledIDs[1], id);
    EXPECT_EQ(sender->state().settled[1], c.stale ? 2 : 0);

    // A second text travels behind the repeat on both streams: once the peer has stored it,
    // the repeat has been handled.
    sender->command("send 1");
    ASSERT_TRUE(sender->waitFor([](const auto& s) { return s.settled.count(2) > 0; }, kEventLimit));
    EXPECT_EQ(sender->state().settled[2], 0);
    const std::string second = sender->state().sent[2];
    const int peerHas = c.stale ? 1 : 2;
    EXPECT_TRUE(
        bob->waitFor([&](const auto& s) { return s.receivedNow() >= peerHas; }, kEventLimit));
    ASSERT_TRUE(sender->quit(kEventLimit)) << exitReport(sender->state());
    ASSERT_TRUE(bob->quit(kEventLimit)) << exitReport(bob->state());

    // Sent again after the restart unless it had grown too old.
    EXPECT_EQ(stanzasFrom(kAlice, id) - copiesBefore, c.stale ? 0 : 1);
    Split alicesRows = split(storedRows(kAlice, kBob), kAlice);
    ASSERT_EQ(alicesRows.own.size(), 2u);
    EXPECT_EQ(alicesRows.own[id]->msgSendState, c.stale ? 2 : 0);
    EXPECT_EQ(alicesRows.own[second]->msgSendState, 0);
    Split bobsRows = split(storedRows(kBob, kAlice), kBob);
    std::map<std::string, int> expected { { second, 1 } };
    if (!c.stale)
        expected[id] = 1;
    EXPECT_EQ(bobsRows.received, expected);
}

INSTANTIATE_TEST_SUITE_P(, SoakKillTest,
    testing::Values(KillCase { "BeforeHandOver", Step::BeforeHandOver, false, false },
        KillCase { "BeforeReceipt", Step::BeforeReceipt, false, false },
        KillCase { "BeforeReceiptPeerRestarted", Step::BeforeReceipt, true, false },
        KillCase { "AfterReceiptBeforeRow", Step::AfterReceiptBeforeRow, false, false },
        KillCase { "AfterReceiptBeforeRowPeerRestarted", Step::AfterReceiptBeforeRow, true, false },
        KillCase { "BeforeHandOverRestartAfterTheWindow", Step::BeforeHandOver, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A text in flight to a receiver whose stream dies ------------------------------------------

enum class Loss {
    // The stand-in relays a live text into the peer's stream; the peer is killed before the
    // bytes reach it. The sender has its receipt.
    LiveTextToAKilledPeer,
    // The peer logs in with texts waiting; its stream is cut before the announcement of them
    // reaches it.
    OfflineAnnouncementCut,
};

struct LossCase {
    const char* name;
    Loss loss;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoakLossTest : public SoakTestBase, public testing::WithParamInterface<LossCase> { };

TEST_P(SoakLossTest, ATextInFlightWhenThePeersStreamDiesStillReachesIt)
{
    const LossCase& c = GetParam();
    // Every chunk the proxy forwards waits this long: long enough for the test to act between
    // the stand-in's writing a stanza and its reaching the client.
    constexpr double kHold = 0.5;
    auto alice = launch(config(kAlice, kBob, 0), kAlice);
    auto bob = launch(config(kBob, kAlice, 0), kBob);
    ASSERT_TRUE(alice && bob);
    int texts = 0;
    switch (c.loss) {
    case Loss::LiveTextToAKilledPeer: {
        proxy_->setDelay(kHold);
        alice->command("send 1");
        texts = 1;
        ASSERT_TRUE(alice->waitFor([](const auto& s) { return s.sent.count(1) > 0; }, kEventLimit));
        const std::string id = alice->state().sent[1];
        // Relayed to Bob in the same turn the stand-in takes it; still held by the proxy.
        ASSERT_TRUE(server_->waitForReceived(
            [&](const imserver::Received& r) {
                return r.user == kAlice.node && r.text.find(id) != std::string::npos;
            },
            std::chrono::seconds(int(kEventLimit))));
        bob->kill();
        ASSERT_TRUE(
            alice->waitFor([](const auto& s) { return s.settled.count(1) > 0; }, kEventLimit));
        EXPECT_EQ(alice->state().settled[1], 0);
        proxy_->setDelay(0);
        bob = launch(config(kBob, kAlice, 0), kBob);
        ASSERT_NE(bob, nullptr);
        break;
    }
    case Loss::OfflineAnnouncementCut: {
        ASSERT_TRUE(bob->quit(kEventLimit)) << exitReport(bob->state());
        texts = 3;
        alice->command("send 3");
        ASSERT_TRUE(
            alice->waitFor([](const auto& s) { return s.settled.size() == 3; }, kEventLimit));
        for (const auto& [k, state] : alice->state().settled)
            EXPECT_EQ(state, 0) << "text " << k;
        ASSERT_EQ(server_->offlineCount(kBob.node), 3);
        server_->clearReceived();
        proxy_->setDelay(kHold);
        bob = launch(config(kBob, kAlice, 0), kBob, false);
        ASSERT_NE(bob, nullptr);
        // The stand-in answers Bob's initial presence with the announcement at once.
        ASSERT_TRUE(server_->waitForReceived(
            [&](const imserver::Received& r) {
                return r.user == kBob.node && r.text.rfind("<presence", 0) == 0;
            },
            std::chrono::seconds(int(kEventLimit))));
        // The cut ends Alice's stream too: her last text goes once she is back, since a text
        // sent while not logged in fails at once (the user sends it again).
        const int aliceLogins = alice->state().logins;
        proxy_->cutAll();
        proxy_->setDelay(0);
        ASSERT_TRUE(bob->waitFor([](const auto& s) { return s.logins >= 2; }, kEventLimit));
        ASSERT_TRUE(
            alice->waitFor([&](const auto& s) { return s.logins > aliceLogins; }, kEventLimit));
        break;
    }
    }
    // A last text travels behind whatever was still coming.
    const int last = texts + 1;
    alice->command("send 1");
    ASSERT_TRUE(
        alice->waitFor([&](const auto& s) { return s.settled.count(last) > 0; }, kEventLimit));
    EXPECT_TRUE(bob->waitFor([&](const auto& s) { return s.receivedNow() >= last; }, kDrainLimit));
    ASSERT_TRUE(alice->quit(kEventLimit)) << exitReport(alice->state());
    ASSERT_TRUE(bob->quit(kEventLimit)) << exitReport(bob->state());

    Split alicesRows = split(storedRows(kAlice, kBob), kAlice);
    Split bobsRows = split(storedRows(kBob, kAlice), kBob);
    ASSERT_EQ(alicesRows.own.size(), static_cast<std::size_t>(last));
    std::map<std::string, int> expected;
    for (const auto& [id, row] : alicesRows.own) {
        EXPECT_EQ(row->msgSendState, 0) << row->msg;
        expected[id] = 1;
    }
    EXPECT_EQ(bobsRows.received, expected)
        << "Bob holds " << bobsRows.received.size() << " of " << last << " texts Alice sent";
}

INSTANTIATE_TEST_SUITE_P(, SoakLossTest,
    testing::Values(LossCase { "LiveTextToAKilledPeer", Loss::LiveTextToAKilledPeer },
        LossCase { "OfflineAnnouncementCut", Loss::OfflineAnnouncementCut }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soaktest
