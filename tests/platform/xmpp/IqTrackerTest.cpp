// The pending-request table on the virtual clock: one call per request, with the reply or with
// nothing at the time-out, and nothing at all after removeAll().
#include "platform/xmpp/IqTracker.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

namespace xmpp {
namespace {

// Drives the tracker with hand-built stanzas and a virtual clock, with no stream involved. The
// fixture's add() registers a handler that appends one "id:outcome" string to calls_, so comparing
// the whole vector checks which handlers ran, how often and in what order. The clock's own pending
// count then shows whether time-outs were cancelled or merely ignored.
XmlElement reply(const std::string& id, const std::string& type)
{
    XmlElement iq("iq");
    iq.setAttribute("type", type).setAttribute("id", id);
    return iq;
}

class IqTrackerTest : public testing::Test {
protected:
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    IqTracker tracker_ { clock_, foundation::DispatchQueue::main() };
    std::vector<std::string> calls_;  // "<id>:<reply type or timeout>"

    void add(const std::string& id, double timeout = 60)
    {
        tracker_.add(
            id,
            [this, id](const XmlElement* r) {
                // A null reply is how the handler learns of a time-out, so it must be tested
                // before use.
                calls_.push_back(id + ":" + (r ? r->attribute("type") : "timeout"));
            },
            timeout);
    }
};

TEST_F(IqTrackerTest, ReplyRunsTheHandlerOnceAndCancelsItsTimeout)
{
    add("a");
    EXPECT_TRUE(tracker_.invoke(reply("a", "result")));
    EXPECT_FALSE(tracker_.invoke(reply("a", "result"))) << "no longer pending";
    // Goes well past the default 60 seconds, so a time-out left armed would add a second entry.
    clock_->runFor(120);
    EXPECT_EQ(calls_, (std::vector<std::string> { "a:result" }));
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

TEST_F(IqTrackerTest, OnlyResultAndErrorRepliesCount)
{
    add("a");
    EXPECT_FALSE(tracker_.invoke(reply("a", "get")));
    EXPECT_FALSE(tracker_.invoke(reply("a", "set")));
    EXPECT_FALSE(tracker_.invoke(reply("other", "result")));
    // The id matches a pending request but the element is not an iq, so it must leave the request
    // waiting for the error below.
    XmlElement message("message");
    message.setAttribute("id", "a");
    EXPECT_FALSE(tracker_.invoke(message));
    EXPECT_TRUE(tracker_.invoke(reply("a", "error")));
    EXPECT_EQ(calls_, (std::vector<std::string> { "a:error" }));
}

TEST_F(IqTrackerTest, TimeOutFiresOnceAtItsTime)
{
    add("a", 60);
    add("b", 30);
    clock_->runFor(29.9);
    EXPECT_TRUE(calls_.empty());
    // The clock now stands at 30.1: b, due at 30, has fired and a, due at 60, has not. The next
    // step takes it to 60.1.
    clock_->runFor(0.2);
    EXPECT_EQ(calls_, (std::vector<std::string> { "b:timeout" }));
    clock_->runFor(30);
    EXPECT_EQ(calls_, (std::vector<std::string> { "b:timeout", "a:timeout" }));
    EXPECT_FALSE(tracker_.invoke(reply("a", "result"))) << "a late reply finds nothing";
    EXPECT_EQ(tracker_.pendingCount(), 0u);
}

TEST_F(IqTrackerTest, SameIdReplacesAndRemoveAllDropsSilently)
{
    add("a", 10);
    // If the old time-out survived the replacement, it would fire at 10, before the check at 11.
    add("a", 60);  // the first is gone without a call
    clock_->runFor(11);
    EXPECT_TRUE(calls_.empty());
    add("b");
    tracker_.removeAll();
    // Runs to 131, past both a at 60 and b at 71.
    clock_->runFor(120);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

}  // namespace
}  // namespace xmpp
