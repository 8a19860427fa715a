// The IM session against the IM stand-in on loopback: login outcomes (each reported once),
// connection-state reports, re-login on network changes, push, nickname, friend silence, group
// detail and the reply router's address and queue rules. Countdown, reply time-outs and
// back-off run on the TestClock; real waits are only for socket I/O and end on what arrived.
#include "tests/app/EIM_XMPP/ImSessionFixture.h"

#include "platform/device/telephony/Telephony.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace imsession;

// Login outcomes -------------------------------------------------------------------------------

struct LoginCase {
    const char* name;
    std::function<void()> arrange;  // before login; may change settings or the network
    std::string password;
    int successes;
    // Error codes in the order they must arrive; one attempt may report more than one, as 18 and
    // then 56 without a network.
    std::vector<int> failures;
    double secondsToOutcome;  // virtual time the outcome needs
};

class LoginOutcomeTest : public XMPPManagerSessionTest,
                         public testing::WithParamInterface<LoginCase> { };

// Waits for the expected number of reports, then lets much more virtual time pass before comparing
// the full lists, so a second report of the same attempt shows up as a difference.
TEST_P(LoginOutcomeTest, ReportsOnceAndNothingLater)
{
    const LoginCase& c = GetParam();
    // Plays a configuration service that gives no answer. It lives in the test body because the
    // setting needs its port, which a case in the table cannot know.
    SilentListener silent;
    // An answer with a version and another address but no XMPP host, so the fetch succeeds and the
    // login must still fail with 56.
    FixedConfigService noXmppHost("{\"ravo-im-service-hms\":\"127.0.0.1:1\",\"version\":1}");
    if (std::string(c.name) == "TimeOut")
        ImServiceSettings::current().configServiceUrl
            = "http://127.0.0.1:" + std::to_string(silent.port());
    if (std::string(c.name) == "MissingXmppHost")
        ImServiceSettings::current().configServiceUrl = noXmppHost.url();
    if (c.arrange)
        c.arrange();
    login(c.password);
    const std::size_t expected = c.successes + c.failures.size();
    // TimeOut has 59 here: the clock first runs 58.5 s, where nothing may be reported yet, then 1
    // s more to 59.5 s, by which the failure must be in. Cases with 0 need no virtual time for
    // their outcome.
    if (c.secondsToOutcome > 0) {
        clock_->runFor(c.secondsToOutcome - 0.5);
        ASSERT_TRUE(waitUntil([&] { return reports_.total() >= expected - 1; }));
        EXPECT_EQ(reports_.total(), expected - 1) << "reported before its time";
        clock_->runFor(1.0);
    }
    ASSERT_TRUE(waitUntil([&] { return reports_.total() >= expected; }));
    // Whatever the attempt left running gets its chance to report again.
    clock_->runFor(130);
    clock_->runUntilIdle();
    EXPECT_EQ(reports_.successes, c.successes);
    EXPECT_EQ(reports_.failures, c.failures);
}

INSTANTIATE_TEST_SUITE_P(, LoginOutcomeTest,
    testing::Values(LoginCase { "Success", nullptr, kPassword, 1, {}, 0 },
        LoginCase { "WrongPassword", nullptr, "wrong-password", 0, { 58 }, 0 },
        LoginCase { "NoNetwork",
            [] {
                // The unreachable status yields 18, but the attempt goes on to the fetch; the
                // closed port makes that fail too and gives the 56 after it.
                foundation::Reachability::setStatusOverride(
                    foundation::NetworkStatus::NotReachable);
                ImServiceSettings::current().configServiceUrl = "http://127.0.0.1:1";
            },
            kPassword, 0, { 18, 56 }, 0 },
        LoginCase { "ConfigServiceDown",
            [] { ImServiceSettings::current().configServiceUrl = "http://127.0.0.1:1"; }, kPassword,
            0, { 56 }, 0 },
        LoginCase { "MissingXmppHost", nullptr, kPassword, 0, { 56 }, 0 },
        LoginCase { "PlainHttpToARemoteHost",
            [] { ImServiceSettings::current().configServiceUrl = "http://imconfig.example"; },
            kPassword, 0, { 56 }, 0 },
        LoginCase { "TimeOut", nullptr, kPassword, 0, { 64 }, 59 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XMPPManagerSessionTest, GoingOfflineDuringALoginReportsNothing)
{
    // The fetch hangs on this listener, so the login is still under way when the user goes
    // offline.
    SilentListener silent;
    ImServiceSettings::current().configServiceUrl
        = "http://127.0.0.1:" + std::to_string(silent.port());
    login();
    clock_->runFor(10);
    // 10 s in, well before the 59 s or so at which a hanging login reports 64; the 120 s that
    // follow run past that point.
    common_->goOffLine();
    clock_->runFor(120);
    clock_->runUntilIdle();
    EXPECT_EQ(reports_.total(), 0u);
}

// Connection state ------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, KickOffAndAccountDeletionAreReported)
{
    loggedIn();
    ASSERT_TRUE(server().kickOff(node_));
    ASSERT_TRUE(waitUntil([&] { return !repeat_.empty(); }));
    EXPECT_EQ(repeat_, std::vector<int> { 66 });
    EXPECT_TRUE(deleted_.empty());

    // Drops the first session's reports, so the failure check at the end covers the second login
    // alone. repeat_ is not cleared: its single 66 later shows that a deletion is not also
    // reported as a kick-off.
    reports_ = {};
    loggedIn();
    ASSERT_TRUE(server().deleteAccount(node_));
    ASSERT_TRUE(waitUntil([&] { return !deleted_.empty(); }));
    EXPECT_EQ(deleted_, std::vector<int> { 67 });
    EXPECT_EQ(repeat_, std::vector<int> { 66 });
    EXPECT_TRUE(reports_.failures.empty());
}

TEST_F(XMPPManagerSessionTest, LogsInAgainWhenTheNetworkReturnsOrChangesType)
{
    loggedIn();
    using foundation::NetworkStatus;
    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWWAN);
    // The wait ends on the first new success, and the exact count is compared after loginSettled,
    // so a doubled login is caught as well.
    ASSERT_TRUE(waitUntil([&] { return reports_.successes >= 2; }));
    ASSERT_NO_FATAL_FAILURE(loginSettled());
    EXPECT_EQ(reports_.successes, 2);
    foundation::Reachability::setStatusOverride(NetworkStatus::NotReachable);
    // Lets the loss be handled as a state of its own before the network returns; otherwise the two
    // overrides would follow each other directly.
    clock_->runUntilIdle();
    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] { return reports_.successes >= 3; }));
    ASSERT_NO_FATAL_FAILURE(loginSettled());
    EXPECT_EQ(reports_.successes, 3);
    EXPECT_TRUE(XMPPManager::defaultManager()->isLogined());

    // Offline by choice: a returning network does not log in.
    common_->goOffLine();
    // The same change from Wi-Fi to mobile that logged in at the start of the test; after
    // goOffLine it must leave the count at 3.
    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWWAN);
    clock_->runFor(70);
    clock_->runUntilIdle();
    EXPECT_EQ(reports_.successes, 3);
    EXPECT_TRUE(reports_.failures.empty());
}

// The radio's kind is part of the network type: Wi-Fi to 4G, and one mobile kind to another
// on the same mobile network, each log in again in full while toLogin is set; another kind of
// the same type does not.
TEST_F(XMPPManagerSessionTest, WiFiTo4GAndEachChangeOfMobileTypeLogsInAgain)
{
    using device::RadioAccessTechnology;
    using foundation::NetworkStatus;
    auto telephony = device::Telephony::shared();
    // Puts the radio back on scope exit, because a failed ASSERT leaves the test early and the
    // shared Telephony object would carry its last kind into the tests that follow.
    struct RadioReset {
        ~RadioReset()
        {
            device::Telephony::shared()->setRadioAccessTechnology(RadioAccessTechnology::None);
        }
    } radioReset;
    auto network = NRIMNetwork::sharedInstance();
    // Counts the configuration requests received so far; rfind with position 0 is a prefix test.
    // The total keeps growing, hence the steps compare it with the value read before the change.
    auto configFetches = [] {
        int n = 0;
        for (const imserver::Received& r : server().received())
            n += r.channel == "http" && r.user.rfind("GET /imadapter/client/params", 0) == 0;
        return n;
    };
    loggedIn();
    ASSERT_NO_FATAL_FAILURE(loginSettled());
    ASSERT_EQ(network->currentNetworkType(), 5);

    // One change of network and the type it must lead to. The steps build on each other, so their
    // order matters: each starts on the network the one before left.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int64_t type;
    };
    const Step steps[] = {
        { "Wi-Fi to 4G",
            [&] {
                // The radio kind is set while still on Wi-Fi, then the network switches. In the
                // other order the phone would first be on mobile data with no kind, and setting
                // LTE would be a second change, while the step allows exactly one login.
                telephony->setRadioAccessTechnology(RadioAccessTechnology::LTE);
                foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWWAN);
            },
            4 },
        { "4G to 3G", [&] { telephony->setRadioAccessTechnology(RadioAccessTechnology::HSPA); },
            3 },
        { "3G to 2G", [&] { telephony->setRadioAccessTechnology(RadioAccessTechnology::EDGE); },
            2 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = reports_.successes;
        const int fetches = configFetches();
        step.change();
        ASSERT_TRUE(waitUntil([&] { return reports_.successes > before; }))
            << testing::PrintToString(reports_.failures);
        ASSERT_NO_FATAL_FAILURE(loginSettled());
        EXPECT_EQ(reports_.successes, before + 1);
        EXPECT_EQ(configFetches(), fetches + 1) << "a new configuration fetch";
        EXPECT_EQ(network->currentNetworkType(), step.type);
        EXPECT_TRUE(XMPPManager::defaultManager()->isLogined());
    }

    // EDGE to GPRS stays 2G: no change, no login.
    const int fetches = configFetches();
    telephony->setRadioAccessTechnology(RadioAccessTechnology::GPRS);
    clock_->runFor(70);
    clock_->runUntilIdle();
    EXPECT_EQ(network->currentNetworkType(), 2);
    EXPECT_EQ(reports_.successes, 4);
    EXPECT_EQ(configFetches(), fetches);
    EXPECT_TRUE(reports_.failures.empty());
}

TEST_F(XMPPManagerSessionTest, TenLoginCyclesLeaveOneHandlerOfEachKind)
{
    auto hub = XMPPManager::defaultManager();
    // Memory: every object a cycle makes (stream, roster and reconnect modules) must be gone
    // once the next cycle runs, and the timers and waiting replies must come back to what one
    // logged-in session holds.
    std::vector<std::weak_ptr<void>> made;
    // Timer count at the end of the first cycle, the baseline for the other nine; a timer left
    // behind by each cycle would make the count climb.
    std::size_t timersAfterFirst = 0;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        login();
        ASSERT_TRUE(waitUntil([&] { return reports_.successes >= i; }));
        // A waiting reply holds a time-out timer, so the timers can be compared only when no reply
        // is outstanding.
        ASSERT_TRUE(waitUntil([&] { return XMPPManagerTestApi::pendingReplies(*hub) == 0; }));
        // The login's own HTTP requests (the offline read receipts) keep a time-out until
        // they are answered.
        ASSERT_TRUE(
            waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
        // Weak pointers, so the list itself keeps nothing alive; after ten cycles it holds 30
        // entries, three from each.
        made.push_back(XMPPManagerTestApi::stream(*hub));
        made.push_back(XMPPManagerTestApi::rosterModule(*hub));
        made.push_back(XMPPManagerTestApi::reconnectModule(*hub));
        clock_->runUntilIdle();
        EXPECT_EQ(reports_.successes, i);
        if (i == 1)
            timersAfterFirst = clock_->pendingCount();
        EXPECT_EQ(clock_->pendingCount(), timersAfterFirst);
        if (i == 10)
            break;
        common_->goOffLine();
        // Held to watch this stream close before the next login starts. The strong reference ends
        // with the loop body, so it does not distort the lifetime check.
        auto stream = XMPPManagerTestApi::stream(*hub);
        ASSERT_TRUE(waitUntil([&] { return stream->isDisconnected(); }));
    }
    auto stream = XMPPManagerTestApi::stream(*hub);
    // The hub, the roster module and the reconnect module.
    EXPECT_EQ(xmpp::StreamTestApi::delegateCount(*stream), 3u);
    // Compared as sets of addresses, so an object that serves several cycles counts once. Equality
    // works both ways: nothing else from an earlier cycle is still alive, and the three current
    // objects are among those recorded.
    const std::set<const void*> live { stream.get(), XMPPManagerTestApi::rosterModule(*hub).get(),
        XMPPManagerTestApi::reconnectModule(*hub).get() };
    std::set<const void*> alive;
    for (const auto& w : made)
        if (auto p = w.lock())
            alive.insert(p.get());
    EXPECT_EQ(alive, live);
    // The network object is shared between cycles, so a hub that registered again at each login
    // without deregistering would show 10 here.
    EXPECT_EQ(NRIMNetwork::sharedInstance()->delegateCount(), 1u);
    EXPECT_TRUE(reports_.failures.empty());
}

// Push -----------------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, PushSubscriptionReportsTheServersAnswer)
{
    loggedIn();
    auto push = NRIMPushNotification::defaultManager();
    struct Case {
        std::vector<std::uint8_t> token;
        std::string outcome;
    };
    for (const Case& c :
        { Case { { 0x00, 0x1A, 0xBF, 0xFF }, "ok" }, Case { {}, "token 格式错误" } }) {
        SCOPED_TRACE(c.outcome);
        server().clearReceived();
        push->configWithDeviceToken(c.token);
        std::vector<std::string> outcomes;
        push->subscribePushNotification(
            "dev", [&] { outcomes.push_back("ok"); },
            [&](std::string text) { outcomes.push_back(text); });
        ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
        clock_->runFor(60);
        EXPECT_EQ(outcomes, std::vector<std::string> { c.outcome });
        // The opening goes right behind the token, unanswered by then: the server may take it
        // after the token's answer was in.
        if (!c.token.empty())
            ASSERT_TRUE(server().waitForReceived(
                [](const imserver::Received& r) {
                    return r.channel == "xmpp" && r.text.find("opt=") != std::string::npos;
                },
                std::chrono::seconds(10)));
        std::vector<std::string> sent;
        for (const auto& r : server().received())
            if (r.channel == "xmpp"
                && (r.text.find("pushnotification") != std::string::npos
                    || r.text.find("opt=") != std::string::npos))
                sent.push_back(r.text);
        // Required for the empty token as well: a request goes out for it too, so its refusal is
        // the server's answer and not a check made beforehand.
        ASSERT_GE(sent.size(), 1u);
        if (!c.token.empty()) {
            ASSERT_EQ(sent.size(), 2u);
            // The log masks the token; the stand-in accepts only upper-case hex text.
            EXPECT_NE(sent[0].find("set-token"), std::string::npos) << sent[0];
            EXPECT_NE(sent[1].find("opt=\"open\""), std::string::npos) << sent[1];
        }
    }
}

TEST_F(XMPPManagerSessionTest, ThePushAnswerIsTakenUnderTheRequestsOwnIdOrTheFixedOne)
{
    loggedIn();
    auto push = NRIMPushNotification::defaultManager();
    push->configWithDeviceToken({ 0x0A, 0x0B });
    struct Case {
        const char* name;
        std::string id;  // of the answer; "$ID" for the request's own
        std::string type;
        std::string outcome;
    };
    // An answer counts under the request's own id or under the fixed id wc3yN-45, even when it is
    // an error. The third case answers under neither, so the expected text is that of code 65, the
    // reply time-out.
    for (const Case& c : { Case { "ItsOwnId", "$ID", "result", "ok" },
             Case { "TheFixedId", "wc3yN-45", "error", "token 格式错误" },
             Case { "AnotherId", "other-1", "result", NRIMError(65).detailDescription() } }) {
        SCOPED_TRACE(c.name);
        // The stand-in's own answer is withheld; the test answers instead.
        server().addReplyRule(
            { "http://push.orbalt.example/xep/ravo/pushnotification", 0, true, 1 });
        // Must happen before the request: the wait below takes the first set-token it finds, and
        // one left from the previous case would supply an outdated id.
        server().clearReceived();
        std::vector<std::string> outcomes;
        push->subscribePushNotification(
            "dev", [&] { outcomes.push_back("ok"); },
            [&](std::string text) { outcomes.push_back(text); });
        // Filled inside the predicate as a side effect. The predicate returns true even when the
        // stanza does not parse, leaving the id empty, which the ASSERT below turns into a clear
        // failure.
        std::string requestId;
        ASSERT_TRUE(server().waitForReceived(
            [&](const imserver::Received& r) {
                if (r.text.find("set-token") == std::string::npos)
                    return false;
                auto stanza = xmpp::XmlElement::parse(r.text);
                requestId = stanza ? stanza->attribute("id") : std::string();
                return true;
            },
            std::chrono::seconds(10)));
        ASSERT_FALSE(requestId.empty());
        EXPECT_NE(requestId, "wc3yN-45") << "the request carries an id of its own";
        // The placeholder can be resolved only now, since the id is known once the request has
        // reached the server.
        const std::string id = c.id == "$ID" ? requestId : c.id;
        ASSERT_TRUE(server().sendStanza(node_,
            "<iq type='" + c.type + "' id='" + id
                + "' from='ravo.pushnotification.orbalt.test'/>"));
        // A message behind the answer, acknowledged once the client has read both.
        const std::string barrier = std::string("push-") + c.name;
        ASSERT_TRUE(server().sendStanza(
            node_, "<message type='error' id='" + barrier + "' from='orbalt.test'/>"));
        // The receipt names the id it acknowledges, and the barrier id contains the case name, so
        // a receipt from an earlier case cannot end this wait. XMPP keeps the order within a
        // stream, hence the answer was read before the barrier.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& r : server().received())
                if (r.text.find("urn:ravo:xmpp:receipts") != std::string::npos
                    && r.text.find(barrier) != std::string::npos)
                    return true;
            return false;
        }));
        clock_->runUntilIdle();
        EXPECT_EQ(outcomes.size(), c.id == "other-1" ? 0u : 1u) << "before the time-out";
        // Moves past the time-out. In the third case this brings the single report; in the other
        // two it must add nothing, which shows the answer ended the countdown.
        clock_->runFor(XMPPManager::kReplyTimeoutSeconds + 5);
        clock_->runUntilIdle();
        EXPECT_EQ(outcomes, std::vector<std::string> { c.outcome });
        server().clearReplyRules();
    }
}

// Account and friends ----------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, NicknameChangeIsAnsweredPerCall)
{
    loggedIn();
    std::vector<int> first, second;
    // Two requests wait at the same time, and each callback must get exactly one answer: a mix-up
    // would leave one list empty or put two codes in the other.
    common_->alterNickname("New Nick", [&](NRIMError e) { first.push_back(e.code()); });
    common_->alterNickname("Other Nick", [&](NRIMError e) { second.push_back(e.code()); });
    ASSERT_TRUE(waitUntil([&] { return !first.empty() && !second.empty(); }));
    clock_->runFor(60);
    EXPECT_EQ(first, std::vector<int> { 0 });
    EXPECT_EQ(second, std::vector<int> { 0 });

    std::vector<int> refused;
    common_->alterNickname(
        std::string(300, 'n'), [&](NRIMError e) { refused.push_back(e.code()); });
    // Checked without any wait: a name of 300 characters is refused inside the call, before a
    // server answer could arrive.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0], 0);
}

TEST_F(XMPPManagerSessionTest, AnUnansweredRequestTimesOutOnce)
{
    loggedIn();
    server().addReplyRule({ "9R4Fq-2391", 0, true, 1 });
    std::vector<int> codes;
    common_->alterNickname("Quiet", [&](NRIMError e) { codes.push_back(e.code()); });
    // One second short of the limit nothing may be reported; two more seconds end one past it, and
    // 120 after that show the report is not repeated.
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds - 1);
    EXPECT_TRUE(codes.empty());
    clock_->runFor(2);
    clock_->runFor(120);
    EXPECT_EQ(codes, std::vector<int> { 65 });
    server().clearReplyRules();
}

TEST_F(XMPPManagerSessionTest, ASpoofedReplyFromAnotherAddressIsIgnored)
{
    loggedIn();
    // Delays the genuine answer, so the forged one comes in first.
    server().addReplyRule({ "9R4Fq-2391", 300, false, 1 });
    std::vector<int> codes;
    common_->alterNickname("Real", [&](NRIMError e) { codes.push_back(e.code()); });
    // Right id, but from another user's address, and an error. Were it taken, the list would hold
    // a failure code in place of 0.
    ASSERT_TRUE(server().sendStanza(node_,
        "<iq type='error' id='9R4Fq-2391' from='mallory#appk@orbalt.test/Smack'>"
        "<error code='406'/></iq>"));
    ASSERT_TRUE(waitUntil([&] { return !codes.empty(); }));
    clock_->runFor(60);
    EXPECT_EQ(codes, std::vector<int> { 0 });
    server().clearReplyRules();
}

TEST_F(XMPPManagerSessionTest, FriendSilenceAndItsList)
{
    // The server knows an account as name#key, while the client calls take the bare name; the list
    // at the end must come back without the key as well.
    std::string friendNode = "f" + user_ + "#" + kKey;
    ASSERT_TRUE(server().addUser({ friendNode, kPassword, "friend", "13900000001", "" }));
    loggedIn();
    auto roster = NRIMRoster::defaultManager();
    struct Case {
        std::string user;
        int code;
    };
    // The unknown user fails with 52 and must leave no trace: the list requested afterwards holds
    // the one friend alone.
    for (const Case& c : { Case { "f" + user_, 0 }, Case { "nobody" + user_, 52 } }) {
        SCOPED_TRACE(c.user);
        std::vector<int> codes;
        roster->setUserName(c.user, true, [&](NRIMError e) { codes.push_back(e.code()); });
        ASSERT_TRUE(waitUntil([&] { return !codes.empty(); }));
        EXPECT_EQ(codes, std::vector<int> { c.code });
    }
    std::vector<std::string> names;
    // Set by the failure callback too, so a refused list ends the wait and then fails the
    // comparison with an empty one, instead of running into the wait's limit.
    bool done = false;
    roster->requestRosterSilentListSuccess(
        [&](std::vector<std::string> list) {
            names = list;
            done = true;
        },
        [&](NRIMError) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(names, std::vector<std::string> { "f" + user_ });
}

TEST_F(XMPPManagerSessionTest, APasswordChangeIsUsedByTheNextLogin)
{
    loggedIn();
    const std::string changed = "n3w-pass";
    std::vector<int> codes;
    // The new password must be in place once the callback reports 0, because the network change
    // right after it logs in with whatever is stored.
    common_->alterOldPassword(kPassword, changed, [&](NRIMError e) { codes.push_back(e.code()); });
    ASSERT_TRUE(waitUntil([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int> { 0 });
    // The server now refuses the old password: only the stored new one logs in again.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWWAN);
    ASSERT_TRUE(waitUntil([&] { return reports_.successes >= 2; }, 10))
        << testing::PrintToString(reports_.failures);
    ASSERT_NO_FATAL_FAILURE(loginSettled());
    EXPECT_EQ(reports_.successes, 2);
    EXPECT_EQ(NRIMPersonal::shareInstance()->userPassword, changed);
}

// Registration ------------------------------------------------------------------------------------

struct RegisterCase {
    const char* name;
    bool withPhone;
    bool nameTaken;
    bool phoneTaken;
    std::string captcha;  // "" sends none; "right" the stand-in's code
    std::vector<std::string> outcomes;  // "ok" or a code, registration first, then the captcha
};

class RegistrationTest : public XMPPManagerSessionTest,
                         public testing::WithParamInterface<RegisterCase> { };

TEST_P(RegistrationTest, ReportsEachStepOnce)
{
    const RegisterCase& c = GetParam();
    // Static, so it counts across the cases of one run and each gets its own name and number on a
    // server that keeps its accounts.
    static int counter = 0;
    const std::string name = "reg" + user_ + "n" + std::to_string(++counter);
    // 137 and eight digits. For the first case and a user name of 6 characters that is 10000000 +
    // 7919 + 6 = 10007925, so the phone is 13710007925.
    const std::string phone = "137" + std::to_string(10000000 + counter * 7919 + user_.size());
    if (c.nameTaken) {
        ASSERT_TRUE(server().addUser({ name + "#" + kKey, "other-pass", "", "", "" }));
    }
    if (c.phoneTaken) {
        ASSERT_TRUE(server().addUser({ "o" + name + "#" + kKey, "other-pass", "", phone, "" }));
    }
    // One list for both steps, filled by the same two callbacks, so the order of the reports is
    // checked along with their number.
    std::vector<std::string> outcomes;
    auto ok = [&] { outcomes.push_back("ok"); };
    auto fail = [&](NRIMError e) { outcomes.push_back(std::to_string(e.code())); };
    if (c.withPhone)
        common_->registerWithUserName(name, kPassword, "", phone, ok, fail);
    else
        common_->registerNoPhoneWithUserName(name, kPassword, "Reg", ok, fail);
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    if (!c.captcha.empty()) {
        // The server's code is the last four digits of the number, 7925 for 13710007925. A wrong
        // code such as 1234 works as long as the number does not end in it.
        common_->sendCaptcha(
            c.captcha == "right" ? phone.substr(phone.size() - 4) : c.captcha, ok, fail);
        ASSERT_TRUE(waitUntil([&] { return outcomes.size() >= 2; }));
    }
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds * 2);
    clock_->runUntilIdle();
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_TRUE(reports_.failures.empty());
    if (c.outcomes.back() != "ok")
        return;
    // The new account logs in.
    user_ = name;
    loggedIn();
}

// Name and phone clashes are reported by the registration itself as 68 and 69, whereas a wrong
// code passes the first step with ok and fails the second with 71.
INSTANTIATE_TEST_SUITE_P(, RegistrationTest,
    testing::Values(RegisterCase { "WithoutPhone", false, false, false, "", { "ok" } },
        RegisterCase { "WithPhoneAndItsCode", true, false, false, "right", { "ok", "ok" } },
        RegisterCase { "AWrongCode", true, false, false, "1234", { "ok", "71" } },
        RegisterCase { "NameTaken", true, true, false, "", { "68" } },
        RegisterCase { "PhoneTaken", true, false, true, "", { "69" } }),
    [](const auto& info) { return std::string(info.param.name); });

// These checks need no answer from the server: the lists are compared right after the call, so the
// callback must run before the call returns.
TEST_F(XMPPManagerSessionTest, RegistrationChecksReportAtOnce)
{
    struct Case {
        const char* name;
        std::optional<std::string> user, password, nick, phone;
        int code;
    };
    // Each case has a single fault, so the order of the checks is not pinned down. Passwords of 5
    // and 33 characters are refused. A name with a blank gives 26 here, the code judgeUser uses
    // for a wrong length.
    for (const Case& c : {
             Case { "NoPhone", "abc", "123456", "", std::nullopt, 4 },
             Case { "EmptyName", "", "123456", "", "13700000000", 5 },
             Case { "BadName", "a b", "123456", "", "13700000000", 26 },
             Case { "ShortPassword", "abc", "12345", "", "13700000000", 59 },
             Case { "LongPassword", "abc", std::string(33, 'p'), "", "13700000000", 59 },
             Case { "BadPhone", "abc", "123456", "", "23700000000", 60 },
         }) {
        SCOPED_TRACE(c.name);
        std::vector<int> codes;
        common_->registerWithUserName(
            c.user, c.password, c.nick, c.phone, [] { ADD_FAILURE() << "success"; },
            [&](NRIMError e) { codes.push_back(e.code()); });
        EXPECT_EQ(codes, std::vector<int> { c.code });
    }
    // A code before any registration with phone.
    std::vector<int> codes;
    common_->sendCaptcha(
        "1234", [] { ADD_FAILURE() << "success"; },
        [&](NRIMError e) { codes.push_back(e.code()); });
    EXPECT_EQ(codes, std::vector<int> { 73 });
}

// Phone change ------------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, PhoneChangeTakesTwoSteps)
{
    // From the whole user name: numbers from the length alone repeat when the stand-in
    // outlives one run of the suite (--gtest_repeat).
    const std::size_t h = std::hash<std::string> {}(user_);
    // The remainder is below 90000000, so the sum has eight digits and the number eleven: a hash
    // of 1000 gives 13610001000.
    const std::string taken = "136" + std::to_string(10000000 + h % 90000000);
    // Dividing by 7 first takes another value from the same hash; 1000 gives 142 and thus
    // 13510000142. The prefix 135 keeps it apart from the taken number in any case.
    const std::string wanted = "135" + std::to_string(10000000 + h / 7 % 90000000);
    ASSERT_TRUE(server().addUser({ "p" + node_, kPassword, "", taken, "" }));
    loggedIn();
    // Runs one call and returns all it reported. The time run after the first report lets a second
    // one arrive while the list, which the callback holds by reference, still exists.
    auto step = [&](auto call) {
        std::vector<int> codes;
        call([&](NRIMError e) { codes.push_back(e.code()); });
        EXPECT_TRUE(waitUntil([&] { return !codes.empty(); }));
        clock_->runFor(XMPPManager::kReplyTimeoutSeconds * 2);
        return codes;
    };
    // The code before any number.
    EXPECT_EQ(
        step([&](auto b) { common_->alterPhoneByCaptcha("1234", b); }), std::vector<int> { 74 });
    EXPECT_EQ(step([&](auto b) { common_->alterPhonenumber(taken, b); }), std::vector<int> { 70 });
    // 72 is the good outcome of the first step: the number is noted and the code is now awaited,
    // so the change is not done yet.
    EXPECT_EQ(step([&](auto b) { common_->alterPhonenumber(wanted, b); }), std::vector<int> { 72 });
    // A malformed code gives 62 but leaves the change open, as the 1234 that follows still
    // completes it.
    EXPECT_EQ(
        step([&](auto b) { common_->alterPhoneByCaptcha("12a4", b); }), std::vector<int> { 62 });
    EXPECT_EQ(
        step([&](auto b) { common_->alterPhoneByCaptcha("1234", b); }), std::vector<int> { 0 });
    EXPECT_TRUE(common_->phoneTochange.empty());
    // The server keeps the new number.
    std::string phone = "(none)";
    // The start value tells a callback that has not run from one that ran without a record.
    XMPPManager::defaultManager()->requestSelfInfo([&](std::shared_ptr<UserModel> me) {
        phone = me ? me->phone : std::string("(no answer)");
    });
    ASSERT_TRUE(waitUntil([&] { return phone != "(none)"; }));
    EXPECT_EQ(phone, wanted);
}

// Friends ----------------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, FriendRequestsAreSentAndReportedAtOnce)
{
    const std::string peer = "f" + user_;
    ASSERT_TRUE(server().addUser({ peer + "#" + kKey, kPassword, "peer", "", "" }));
    loggedIn();
    auto roster = NRIMRoster::defaultManager();
    using Op = std::function<void(
        std::optional<std::string>, std::function<void()>, std::function<void(NRIMError)>)>;
    struct Case {
        const char* name;
        Op op;
        std::string user;
        std::string sent;  // presence type the server must get; "" for none
        int code;  // 0 for success
    };
    auto add = [roster](auto u, auto ok, auto fail) { roster->addFriend(u, ok, fail); };
    auto accept = [roster](auto u, auto ok, auto fail) {
        roster->acceptAddFriendRequestFromUsername(u, ok, fail);
    };
    auto reject
        = [roster](auto u, auto ok, auto fail) { roster->rejectFriendRequestFrom(u, ok, fail); };
    // Acting on oneself has a code for each operation: 75 for adding, 79 for accepting and 80 for
    // rejecting.
    for (const Case& c : {
             Case { "Add", add, peer, "subscribe", 0 },
             Case { "AddSelf", add, user_, "", 75 },
             Case { "AddNobody", add, std::string(), "", 5 },
             Case { "Accept", accept, peer, "subscribed", 0 },
             Case { "AcceptSelf", accept, user_, "", 79 },
             Case { "Reject", reject, peer, "unsubscribed", 0 },
             Case { "RejectSelf", reject, user_, "", 80 },
         }) {
        SCOPED_TRACE(c.name);
        server().clearReceived();
        std::vector<int> codes;
        c.op(
            c.user, [&] { codes.push_back(0); }, [&](NRIMError e) { codes.push_back(e.code()); });
        // Compared without waiting: success does not mean that the peer or the server has replied.
        EXPECT_EQ(codes, std::vector<int> { c.code });
        if (c.sent.empty())
            continue;
        // The quotes on both sides matter: a search for subscribe alone would also match
        // subscribed, unsubscribe and unsubscribed.
        const std::string type = "type=\"" + c.sent + "\"";
        EXPECT_TRUE(server().waitForReceived(
            [&](const imserver::Received& r) {
                return r.text.starts_with("<presence") && r.text.find(type) != std::string::npos
                    && r.text.find(peer + "#") != std::string::npos;
            },
            std::chrono::seconds(10)));
    }
}

TEST_F(XMPPManagerSessionTest, TheMonitorGetsEachFriendRequestOnce)
{
    loggedIn();
    std::vector<std::shared_ptr<FriendRequestModel>> records;
    std::vector<int> failures;
    NRIMRoster::defaultManager()->monitorRoster([&](auto record) { records.push_back(record); },
        [&](NRIMError e) { failures.push_back(e.code()); });
    struct Case {
        const char* name;
        std::string xml;
        std::vector<int> handleStatus;  // of the records that arrive
    };
    const std::string from = "who#" + std::string(kKey) + "@orbalt.test";
    // handleStatus is 0 for a request, 1 for accepted, 2 for refused and 3 for an ended
    // friendship. The same unsubscribe with a status text gives no record, so the list of the last
    // case is empty.
    for (const Case& c : {
             Case { "RequestWithGuid",
                 "<presence type='subscribe' id='AvdRr-13' guid='77' from='" + from
                     + "'><status>加个好友吧</status></presence>",
                 { 0 } },
             Case { "Accepted",
                 "<presence type='subscribed' from='" + from
                     + "'><status>接受好友请求</status></presence>",
                 { 1 } },
             Case { "Refused",
                 "<presence type='unsubscribed' from='" + from
                     + "'><status>[REFUSE]</status></presence>",
                 { 2 } },
             Case { "Ended", "<presence type='unsubscribe' from='" + from + "'/>", { 3 } },
             Case { "EndedWithAStatus",
                 "<presence type='unsubscribe' from='" + from + "'><status>x</status></presence>",
                 {} },
         }) {
        SCOPED_TRACE(c.name);
        // Also removes the marker of the previous case; left in, it would satisfy the wait below
        // at once, before this case's presence had arrived.
        records.clear();
        ASSERT_TRUE(server().sendStanza(node_, c.xml));
        // A marker presence behind it: once the marker is in, everything before it is too.
        ASSERT_TRUE(server().sendStanza(node_,
            "<presence type='subscribed' from='marker#" + std::string(kKey)
                + "@orbalt.test'><status>接受好友请求</status></presence>"));
        ASSERT_TRUE(
            waitUntil([&] { return !records.empty() && records.back()->frome == "marker"; }));
        clock_->runUntilIdle();
        std::vector<int> got;
        for (const auto& r : records)
            if (r->frome == "who")
                got.push_back(r->handleStatus);
        EXPECT_EQ(got, c.handleStatus);
    }
    EXPECT_TRUE(failures.empty());
    // Set by the first case and kept: the later presences carry no guid and must not clear it.
    EXPECT_EQ(XMPPManager::defaultManager()->friendGuid(), "77");
}

TEST_F(XMPPManagerSessionTest, RemovingAFriendGoesThroughTheRoster)
{
    const std::string peer = "f" + user_;
    ASSERT_TRUE(server().addUser({ peer + "#" + kKey, kPassword, "peer", "", "" }));
    ASSERT_TRUE(server().addRosterItem(node_, peer + "#" + kKey, "both", "Peer"));
    loggedIn();
    auto roster = NRIMRoster::defaultManager();
    std::vector<std::vector<std::string>> lists;
    roster->requestAndMoniterRosterSuccess(
        [&](auto list) {
            std::vector<std::string> names;
            for (const auto& u : list)
                names.push_back(u->userName);
            lists.push_back(names);
        },
        [](NRIMError e) { ADD_FAILURE() << e.code(); });
    ASSERT_TRUE(waitUntil([&] { return !lists.empty(); }));
    EXPECT_EQ(lists.back(), std::vector<std::string> { peer });
    struct Case {
        std::string user;
        int code;
    };
    // 76 for oneself, 77 for a name that is not in the roster. The real friend comes last, and the
    // check after the loop looks for its removal.
    for (const Case& c : { Case { user_, 76 }, Case { "stranger", 77 }, Case { peer, 0 } }) {
        SCOPED_TRACE(c.user);
        std::vector<int> codes;
        roster->removeFriend(
            c.user, [&] { codes.push_back(0); }, [&](NRIMError e) { codes.push_back(e.code()); });
        EXPECT_EQ(codes, std::vector<int> { c.code });
    }
    // The removal went to the server as a roster set.
    EXPECT_TRUE(server().waitForReceived(
        [&](const imserver::Received& r) {
            return r.text.find("jabber:iq:roster") != std::string::npos
                && r.text.find("subscription=\"remove\"") != std::string::npos
                && r.text.find(peer + "#") != std::string::npos;
        },
        std::chrono::seconds(10)));
}

TEST_F(XMPPManagerSessionTest, SearchReportsHitsOrAFailure)
{
    const std::string peer = "s" + user_;
    ASSERT_TRUE(server().addUser({ peer + "#" + kKey, kPassword, "Searched", "", "" }));
    loggedIn();
    auto roster = NRIMRoster::defaultManager();
    struct Outcome {
        std::vector<std::string> hits;
        std::vector<int> failures;
        bool done = false;
    };
    // Starts a search and returns at once. The callbacks share ownership of the result, so an
    // answer that arrives late still has somewhere to write after the helper has returned.
    auto search = [&](const std::string& name) {
        auto out = std::make_shared<Outcome>();
        roster->searchUser(
            name,
            [out](auto list) {
                for (const auto& u : list)
                    out->hits.push_back(u->userName);
                out->done = true;
            },
            [out](NRIMError e) {
                out->failures.push_back(e.code());
                out->done = true;
            });
        return out;
    };
    auto found = search(peer);
    ASSERT_TRUE(waitUntil([&] { return found->done; }));
    EXPECT_EQ(found->hits, std::vector<std::string> { peer });
    EXPECT_TRUE(found->failures.empty());

    // The search service refuses: a failure, and no list.
    server().addReplyRule({ "W9VL6-29", 0, true, 1 });
    // The test sends the refusal itself under the search's id and from the search service's
    // address; the error's 500 is not passed on but reported as 81.
    auto refused = search(peer);
    ASSERT_TRUE(server().sendStanza(node_,
        "<iq type='error' id='W9VL6-29' from='search.orbalt.test'><error code='500'/></iq>"));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds * 2);
    EXPECT_TRUE(refused->hits.empty());
    EXPECT_EQ(refused->failures, std::vector<int> { 81 });
    server().clearReplyRules();

    std::vector<int> own;
    roster->searchUser(
        std::nullopt, [](auto) { ADD_FAILURE(); }, [&](NRIMError e) { own.push_back(e.code()); });
    EXPECT_EQ(own, std::vector<int> { 4 });
}

// Version -----------------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, TheVersionComesFromTheConfigurationService)
{
    std::vector<std::int64_t> versions;
    std::vector<int> failures;
    // getVersionNumWithAppkey takes no callbacks: a failure comes through loginfail, the number
    // through versionInfoBlock, so both are set before the call.
    common_->loginfail = [&](NRIMError e) { failures.push_back(e.code()); };
    common_->versionInfoBlock = [&](std::int64_t v) { versions.push_back(v); };
    common_->getVersionNumWithAppkey(kKey);
    ASSERT_TRUE(waitUntil([&] { return !versions.empty(); }));
    EXPECT_EQ(versions, std::vector<std::int64_t> { 1 });

    ImServiceSettings::current().configServiceUrl = "http://127.0.0.1:1";
    common_->getVersionNumWithAppkey(kKey);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<int> { 56 });
    EXPECT_EQ(versions.size(), 1u);
}

// Groups ---------------------------------------------------------------------------------------

TEST_F(XMPPManagerSessionTest, ConcurrentGroupDetailsEachGetTheirOwnAnswer)
{
    // A hash ending in 00042 gives the groups 742 and 7421. The second is the first with a 1
    // appended, so the two can never be equal, and an id matched by its beginning alone would
    // confuse them.
    const std::string a = "7" + std::to_string(std::hash<std::string> {}(user_) % 100000);
    const std::string b = a + "1";
    ASSERT_TRUE(server().addGroup({ a, kKey, "Group A", node_, {}, {} }));
    ASSERT_TRUE(server().addGroup({ b, kKey, "Group B", node_, {}, {} }));
    loggedIn();
    // The first answer is held back, so the answers arrive in the other order.
    server().addReplyRule({ "P7gO9-Ios17", 300, false, 1 });
    auto hub = XMPPManager::defaultManager();
    std::vector<std::string> forA, forB;
    // Both requests are waiting together, and the second answer overtakes the first. Each callback
    // captures its own list, so answers handed out in order of sending would put Group B into
    // forA.
    hub->requestGroupDetail(
        a, [&](auto room) { forA.push_back(room ? room->roomName : "(none)"); },
        [&](NRIMError e) { forA.push_back("error " + std::to_string(e.code())); });
    hub->requestGroupDetail(
        b, [&](auto room) { forB.push_back(room ? room->roomName : "(none)"); },
        [&](NRIMError e) { forB.push_back("error " + std::to_string(e.code())); });
    ASSERT_TRUE(waitUntil([&] { return !forA.empty() && !forB.empty(); }));
    clock_->runFor(60);
    EXPECT_EQ(forA, std::vector<std::string> { "Group A" });
    EXPECT_EQ(forB, std::vector<std::string> { "Group B" });
    server().clearReplyRules();
}

// Reply states ---------------------------------------------------------------------------------

TEST(XMPPManagerStateTest, AnErrorIsNeverSuccess)
{
    struct Case {
        const char* xml;
        int state;
    };
    // 0 comes from a result, in either letter case. An error gives its numeric code, or 1028 when
    // the code is missing or not a number, and a set gives 1028 too. A result text inside the
    // error wins over the code: beapproved with code 1 gives 88, not 1, and berefused gives 89.
    for (const Case& c : {
             Case { "<iq type='result' id='x'/>", 0 },
             Case { "<iq type='RESULT' id='x'/>", 0 },
             Case { "<iq type='error' id='x'><error code='1003'/></iq>", 1003 },
             Case { "<iq type='error' id='x'><error type='cancel'/></iq>", 1028 },
             Case { "<iq type='error' id='x'/>", 1028 },
             Case { "<iq type='error' id='x'><error code='abc'/></iq>", 1028 },
             Case {
                 "<iq type='error' id='x'><error code='1'><result>beapproved</result></error></iq>",
                 88 },
             Case { "<iq type='error' id='x'><error><result>berefused</result></error></iq>", 89 },
             Case { "<iq type='set' id='x'/>", 1028 },
         }) {
        SCOPED_TRACE(c.xml);
        auto iq = xmpp::XmlElement::parse(c.xml);
        ASSERT_TRUE(iq);
        EXPECT_EQ(XMPPManager::getOperationStateFromIQ(*iq), c.state);
    }
}

}  // namespace
