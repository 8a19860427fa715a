// The hub's waiting records and pending sends on the TestClock: one report per record, to its
// own callback, by settle, deadline or failAllWaiting; pending sends end by removal or cancel.
#include "app/EIM_XMPP/ImOutbox.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What one callback was told. The defaulted comparison lets a test compare whole vectors, which
// checks the number and the order of reports together with their contents.
struct Outcome {
    std::string id;
    bool success;
    int code;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by its name and uses it in failure messages, so a mismatch reads "A failed
// 65".
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.id << (o.success ? " ok " : " failed ") << o.code;
}

class ImOutboxTest : public testing::Test {
protected:
    // Records start as kSending, so a later kSucceeded or kFailed must have been set by the box.
    std::shared_ptr<MessageModel> record(const std::string& id)
    {
        auto m = std::make_shared<MessageModel>();
        m->messageID = id;
        m->sendState = MessageSendState::kSending;
        return m;
    }
    // The callback keeps a reference to `out`, so the vector has to live as long as the box can
    // still report. A missing record is logged as "(none)" instead of being dereferenced.
    ImOutbox::StateBlock into(std::vector<Outcome>& out)
    {
        return [&out](bool ok, NRIMError e, std::shared_ptr<MessageModel> m) {
            out.push_back({ m ? m->messageID : "(none)", ok, e.code() });
        };
    }

    // Shared with each box under test. Its time moves when a test calls runFor, so no test waits
    // for real.
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
};

TEST_F(ImOutboxTest, EachRecordReportsOnceToItsOwnCallback)
{
    struct Case {
        const char* name;
        bool success;
        int code;
        const char* state;
    };
    for (const Case& c : { Case { "Receipt", true, 0, MessageSendState::kSucceeded },
             Case { "ErrorEcho", false, 1028, MessageSendState::kFailed } }) {
        SCOPED_TRACE(c.name);
        ImOutbox box(clock_);
        std::vector<Outcome> first, second;
        auto a = record("A"), b = record("B");
        box.wait(a, into(first));
        box.wait(b, into(second));
        EXPECT_TRUE(box.isWaiting("B"));
        // B is settled while the older A still waits: records are found by id and not by their
        // place in the queue.
        EXPECT_TRUE(box.settle("B", c.success));
        // The first settle removed the record, so a repeat finds nothing and returns false without
        // a report.
        EXPECT_FALSE(box.settle("B", c.success)) << "a second receipt";
        EXPECT_FALSE(box.settle("unknown", true));
        // Runs past the deadline of both records. A fails with code 65, and B must not be reported
        // again by a timer left from its wait.
        clock_->runFor(ImOutbox::kDeadlineSeconds + 1);
        EXPECT_EQ(second, (std::vector<Outcome> { { "B", c.success, c.code } }));
        EXPECT_EQ(b->sendState, c.state);
        // The other record keeps its own fate: the deadline.
        EXPECT_EQ(first, (std::vector<Outcome> { { "A", false, 65 } }));
        EXPECT_EQ(box.waitingCount(), 0u);
    }
}

TEST_F(ImOutboxTest, TheDeadlineFailsAtItsTimeAndNotBefore)
{
    ImOutbox box(clock_);
    std::vector<Outcome> out;
    auto m = record("A");
    box.wait(m, into(out));
    // Stops half a second short of the deadline; the next step of one second ends half a second
    // past it.
    clock_->runFor(ImOutbox::kDeadlineSeconds - 0.5);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(box.isWaiting("A"));
    clock_->runFor(1);
    EXPECT_EQ(out, (std::vector<Outcome> { { "A", false, 65 } }));
    EXPECT_EQ(m->sendState, MessageSendState::kFailed);
    EXPECT_FALSE(box.settle("A", true)) << "a late receipt reports nothing";
    EXPECT_EQ(out.size(), 1u);
}

// Records sent at different times each keep their own deadline, whether the oldest is settled
// first or not, and a record sent from a deadline's callback gets its whole wait.
TEST_F(ImOutboxTest, EachRecordFailsAtItsOwnDeadline)
{
    // The checks below count on a deadline of 300 s. A is sent at 0, B at 100 and C at 200, so
    // they fail at 300, 400 and 500, and each check runs half a second after the deadline it looks
    // at.
    const double d = ImOutbox::kDeadlineSeconds;
    for (bool settleFirst : { false, true }) {
        SCOPED_TRACE(settleFirst ? "oldest settled" : "none settled");
        ImOutbox box(clock_);
        std::vector<Outcome> out;
        box.wait(record("A"), [&](bool ok, NRIMError e, std::shared_ptr<MessageModel> m) {
            out.push_back({ m->messageID, ok, e.code() });
            // Sends again from inside the box's own report, while the deadline is being handled.
            // It does so on failure alone, so the run that settles A has no A2.
            if (!ok)
                box.wait(record("A2"), into(out));
        });
        clock_->runFor(100);
        box.wait(record("B"), into(out));
        clock_->runFor(100);
        box.wait(record("C"), into(out));
        std::vector<Outcome> expected;
        if (settleFirst) {
            EXPECT_TRUE(box.settle("A", true));
            expected.push_back({ "A", true, 0 });
        }
        // With 200 s already gone this stops at 299.5 s, and the next step passes 300.
        clock_->runFor(d - 200 - 0.5);
        EXPECT_EQ(out, expected) << "nothing fails before 300 s";
        clock_->runFor(1);
        if (!settleFirst)
            expected.push_back({ "A", false, 65 });
        EXPECT_EQ(out, expected);
        clock_->runFor(100);
        expected.push_back({ "B", false, 65 });
        EXPECT_EQ(out, expected);
        clock_->runFor(100);
        expected.push_back({ "C", false, 65 });
        EXPECT_EQ(out, expected);
        if (!settleFirst) {
            // The clock moves from 500.5 to 599.5 s. A2 was sent at 300, so it must still wait
            // here and fail within the following second.
            clock_->runFor(99);
            EXPECT_TRUE(box.isWaiting("A2")) << "a record sent at 300 s waits until 600 s";
            clock_->runFor(1);
            expected.push_back({ "A2", false, 65 });
            EXPECT_EQ(out, expected);
        }
        EXPECT_EQ(box.waitingCount(), 0u);
        // Checks the clock and not the box: a timer that no longer belongs to a record would still
        // be counted here.
        EXPECT_EQ(clock_->pendingCount(), 0u) << "a deadline timer left behind";
    }
}

// Reports follow the order in which the records were added. The time that runs afterwards is twice
// the deadline, so a leftover timer would show up as a fourth outcome.
TEST_F(ImOutboxTest, FailAllReportsEveryRecordOnceInOrder)
{
    ImOutbox box(clock_);
    std::vector<Outcome> out;
    for (const char* id : { "A", "B", "C" })
        box.wait(record(id), into(out));
    box.failAllWaiting(65);
    clock_->runFor(ImOutbox::kDeadlineSeconds * 2);
    EXPECT_EQ(
        out, (std::vector<Outcome> { { "A", false, 65 }, { "B", false, 65 }, { "C", false, 65 } }));
    EXPECT_EQ(clock_->pendingCount(), 0u) << "deadline timers left behind";
}

TEST_F(ImOutboxTest, ACallbackMaySendAgainWhileTheBoxReports)
{
    ImOutbox box(clock_);
    std::vector<Outcome> out;
    // A2 is added while failAllWaiting is still working. It must not be failed by the same call,
    // or the callback could go on adding records without end. This callback writes nothing, so
    // `out` shows A2 alone.
    box.wait(record("A"),
        [&](bool, NRIMError, std::shared_ptr<MessageModel>) { box.wait(record("A2"), into(out)); });
    box.failAllWaiting(65);
    EXPECT_TRUE(box.isWaiting("A2"));
    EXPECT_TRUE(box.settle("A2", true));
    EXPECT_EQ(out, (std::vector<Outcome> { { "A2", true, 0 } }));
}

// A pending send is an entry with a timer that can be set repeatedly. Firing doesn't end the
// entry: `a` is scheduled a second time under the same handle.
TEST_F(ImOutboxTest, PendingSendsFireUntilRemovedAndCancelReportsOnce)
{
    ImOutbox box(clock_);
    int cancelledA = 0, cancelledB = 0, firedA = 0, firedB = 0;
    auto a = box.addPending([&] { ++cancelledA; });
    auto b = box.addPending([&] { ++cancelledB; });
    box.schedule(a, 10, [&] { ++firedA; });
    box.schedule(b, 10, [&] { ++firedB; });
    clock_->runFor(10.5);
    EXPECT_EQ(firedA, 1);
    box.schedule(a, 10, [&] { ++firedA; });
    // Removal is silent, whereas the cancel below calls the callback given to addPending. That is
    // why cancelledB stays 0 and cancelledA becomes 1.
    box.removePending(b);
    box.schedule(b, 10, [&] { ++firedB; });  // unknown now: nothing
    box.cancelAllPending();
    // Long enough for the second timer of `a`, which cancelling has to have stopped.
    clock_->runFor(60);
    EXPECT_EQ(firedA, 1) << "a cancelled send fired";
    EXPECT_EQ(firedB, 1);
    EXPECT_EQ(cancelledA, 1);
    EXPECT_EQ(cancelledB, 0) << "a removed send reports nothing";
    EXPECT_EQ(box.pendingCount(), 0u);
}

// Cancelling the sends of one message ends its pending tries (each reports once, its timer
// stops) and leaves the other messages' tries and a record of that id waiting for the server.
TEST_F(ImOutboxTest, CancellingOneMessagesSendsLeavesTheOthers)
{
    ImOutbox box(clock_);
    int cancelledA = 0, cancelledB = 0, firedA = 0, firedB = 0;
    // The second argument ties the send to a message id, and cancelPending picks its entries by
    // that id.
    auto a = box.addPending([&] { ++cancelledA; }, "m1");
    auto b = box.addPending([&] { ++cancelledB; }, "m2");
    box.schedule(a, 10, [&] { ++firedA; });
    box.schedule(b, 10, [&] { ++firedB; });
    std::vector<Outcome> out;
    // Waiting records and pending sends are kept apart, so the shared id "m1" lets the test see
    // that the cancel reaches one of them and not the other.
    box.wait(record("m1"), into(out));
    box.cancelPending("m1");
    box.cancelPending("");  // no id: nothing
    clock_->runFor(10.5);
    EXPECT_EQ(cancelledA, 1);
    EXPECT_EQ(firedA, 0) << "a cancelled try fired";
    EXPECT_EQ(cancelledB, 0);
    EXPECT_EQ(firedB, 1);
    // The try has fired by now but counts as pending until it is removed.
    EXPECT_TRUE(box.isPending(b));
    EXPECT_FALSE(box.isPending(a));
    EXPECT_TRUE(box.isWaiting("m1")) << "the record sent before keeps waiting";
    EXPECT_TRUE(out.empty());
}

TEST_F(ImOutboxTest, TimersOfADestroyedBoxDoNothing)
{
    std::vector<Outcome> out;
    int fired = 0;
    {
        // The box ends with this inner block while the clock lives on, so the time that runs
        // afterwards would reach any timer that still points to it.
        ImOutbox box(clock_);
        box.wait(record("A"), into(out));
        // A null cancel callback is accepted for a send that has nobody to tell.
        box.schedule(box.addPending(nullptr), 1, [&] { ++fired; });
    }
    clock_->runFor(ImOutbox::kDeadlineSeconds * 2);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(fired, 0);
}

}  // namespace

namespace {

TEST_F(ImOutboxTest, RecordsUnderOneIdSettleOldestFirstWithTheirOwnTargets)
{
    ImOutbox box(clock_);
    std::vector<Outcome> out;
    // The third argument is the address the record was sent to. Both records named X are kept, and
    // each remembers its own.
    box.wait(record("X"), into(out), "room@conference.orbalt.test");
    clock_->runFor(10);
    box.wait(record("Y"), into(out));
    box.wait(record("X"), into(out), "");
    EXPECT_EQ(box.waitingTarget("X"), "room@conference.orbalt.test");
    EXPECT_EQ(box.waitingTarget("Y"), "");
    // An unknown id and a record without a target both answer with an empty text; isWaiting tells
    // them apart.
    EXPECT_EQ(box.waitingTarget("Z"), "");
    EXPECT_TRUE(box.settle("X", true));
    EXPECT_EQ(box.waitingTarget("X"), "") << "the second X names no target";
    EXPECT_TRUE(box.isWaiting("X"));
    // The deadline takes the oldest left (Y, then X), and the index follows.
    clock_->runFor(ImOutbox::kDeadlineSeconds);
    EXPECT_EQ(
        out, (std::vector<Outcome> { { "X", true, 0 }, { "Y", false, 65 }, { "X", false, 65 } }));
    EXPECT_FALSE(box.isWaiting("X"));
    EXPECT_FALSE(box.settle("Y", true));
    EXPECT_EQ(box.waitingCount(), 0u);
}

}  // namespace
