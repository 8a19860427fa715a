/*
 * Checks who is called by a post, in what order, and how the observer list may change while a post
 * is under way. Tests use their own center, and the addresses of local ints stand for observers,
 * as only their identity matters. Callbacks record what reached them.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

TEST(NotificationCenterTest, DeliversInRegistrationOrderWithUserInfo)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int a = 0, b = 0;
    center.addObserver(&a, "xmppSendCompleteNtf", [&](const Notification& n) {
        calls.push_back("a:" + n.userInfo["messageIdKey"].string());
    });
    center.addObserver(
        &b, "xmppSendCompleteNtf", [&](const Notification&) { calls.push_back("b"); });
    center.addObserver(&b, "otherNtf", [&](const Notification&) { calls.push_back("other"); });
    center.post("xmppSendCompleteNtf", {}, Dictionary { { "messageIdKey", Value("m1") } });
    EXPECT_EQ(calls, (std::vector<std::string> { "a:m1", "b" }));
}

TEST(NotificationCenterTest, ObjectFilterMatchesOnlyThatObject)
{
    NotificationCenter center;
    int hits = 0, any = 0;
    int observer = 0;
    // The filter is compared by value with the posted object. Of three posts only the second fits;
    // a post without an object does not match it, while the unfiltered observer gets all three.
    center.addObserver(
        &observer, "mail", [&](const Notification&) { ++hits; }, Value("a@x.cn"));
    center.addObserver(&observer, "mail", [&](const Notification&) { ++any; });
    center.post("mail", Value("b@x.cn"));
    center.post("mail", Value("a@x.cn"));
    center.post("mail");
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(any, 3);
}

TEST(NotificationCenterTest, RemovalByIdByObserverAndByName)
{
    NotificationCenter center;
    // The callbacks add 1, 10 and 100, so the sum tells which of them ran.
    int one = 0, two = 0;
    int calls = 0;
    ObservationID id = center.addObserver(&one, "n", [&](const Notification&) { calls += 1; });
    center.addObserver(&two, "n", [&](const Notification&) { calls += 10; });
    center.addObserver(&two, "m", [&](const Notification&) { calls += 100; });
    center.removeObservation(id);
    center.post("n");
    EXPECT_EQ(calls, 10);
    center.removeObserver(&two, "n");
    center.post("n");
    center.post("m");
    // The first post added 10, and after the removal by name only "m" added its 100.
    EXPECT_EQ(calls, 110);
    center.removeObserver(&two);
    EXPECT_EQ(center.observationCount(), 0u);
}

TEST(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    int first = 0, second = 0;
    bool secondCalled = false;
    // Registered first, so it runs before the second callback and removes it during the same post.
    center.addObserver(&first, "n", [&](const Notification&) { center.removeObserver(&second); });
    center.addObserver(&second, "n", [&](const Notification&) { secondCalled = true; });
    center.post("n");
    EXPECT_FALSE(secondCalled);
}

TEST(NotificationCenterTest, ObserverAddedDuringDeliveryWaitsForTheNextPost)
{
    NotificationCenter center;
    int owner = 0;
    int lateCalls = 0;
    bool added = false;
    center.addObserver(&owner, "n", [&](const Notification&) {
        // Without this flag the second post would register yet another observer.
        if (!added) {
            added = true;
            center.addObserver(&owner, "n", [&](const Notification&) { ++lateCalls; });
        }
    });
    center.post("n");
    EXPECT_EQ(lateCalls, 0);
    // The added observer now takes part, and exactly once.
    center.post("n");
    EXPECT_EQ(lateCalls, 1);
}

}  // namespace
}  // namespace foundation
