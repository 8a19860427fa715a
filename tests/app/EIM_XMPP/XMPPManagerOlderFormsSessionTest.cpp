// The hub's older interface against the IM stand-in: each older form sends what the facade
// form sends and reports through its own shape (texts, older codes, a code with a list), and
// the older listeners receive own records, friend records, friend requests and the friend list.
#include "app/EIM_XMPP/Model/UserModel.h"
#include "tests/app/EIM_XMPP/ImSessionFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace imsession;
using Out = std::vector<std::string>;

// What a case's call needs to know about its test.
struct Ctx {
    std::string user;  // the signed-in user
    std::string peer;  // another account of the stand-in
    std::string phone;  // a number no account holds
};

std::function<void()> ok(Out& out)
{
    // The callback holds a reference, so the list has to outlive any report that can still arrive.
    // The same goes for the three helpers below.
    return [&out] { out.push_back("ok"); };
}

std::function<void(std::string)> text(Out& out)
{
    return [&out](std::string t) { out.push_back(t); };
}

std::function<void(std::int32_t)> code(Out& out)
{
    // Codes become decimal text so that reports of different shapes fit one list. They are the
    // older forms' own numbers: 43 and 72, expected below, are not in NRIMError's table.
    return [&out](std::int32_t c) { out.push_back(std::to_string(c)); };
}

std::function<void(std::shared_ptr<UserModel>)> user(Out& out)
{
    // A null record is a valid report, meaning that no such user was found, and must be told apart
    // from no report at all.
    return [&out](std::shared_ptr<UserModel> u) { out.push_back(u ? u->userName : "null"); };
}

// One call of an older form with all it may report and send. The functions receive the test's
// names through Ctx, because the cases are built before a fixture exists.
struct OlderCase {
    const char* name;
    bool logIn;  // log in through the facade first
    // May be null, in which case the step is skipped.
    std::function<void()> arrange;  // after set-up (and login)
    std::function<void(XMPPManager&, const Ctx&, Out&)> call;
    Out reports;
    std::string sent;  // text the stand-in must have received after the call; "" for nothing
    double runFirst = 0;  // virtual seconds before waiting for the reports
};

// GoogleTest calls this to describe the parameter; the case name says more than a dump of the
// structure's bytes.
void PrintTo(const OlderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The session fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class OlderFormTest : public XMPPManagerSessionTest,
                      public testing::WithParamInterface<OlderCase> { };

TEST_P(OlderFormTest, ReachesTheServerAndReportsInItsOwnShape)
{
    const OlderCase& c = GetParam();
    char phone[16];
    // Derives the number from the user name so that different users rarely collide. The remainder
    // is padded to seven digits: 42 gives 13750000042, eleven characters, which fit the buffer
    // with the terminator.
    std::snprintf(phone, sizeof phone, "1375%07zu", std::hash<std::string> {}(user_) % 10000000);
    Ctx ctx { user_, "p" + user_, phone };
    ASSERT_TRUE(server().addUser({ ctx.peer + "#" + kKey, kPassword, "Peer", "", "" }));
    if (c.logIn)
        loggedIn();
    // Runs after the fixture's set-up so that a case can undo part of it, as LoginBeforeSetUp does
    // by clearing the appkey.
    if (c.arrange)
        c.arrange();
    // Forgets the traffic of the login, so that what is looked for below has arrived since this
    // point.
    server().clearReceived();
    Out out;
    auto hub = XMPPManager::defaultManager();
    c.call(*hub, ctx, out);
    clock_->runFor(c.runFirst);
    // Waits for at least the expected number, not exactly that many, so that surplus reports reach
    // the full comparison below.
    ASSERT_TRUE(waitUntil([&] { return out.size() >= c.reports.size(); }))
        << testing::PrintToString(out);
    // Whatever else the call left waiting gets its chance to report.
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds * 2 + 70);
    // A form that had already reported and then also reported a timeout would now have a longer
    // list and fail the comparison.
    clock_->runUntilIdle();
    Out expected;
    // Replaces the two placeholders with this run's names; other reports are compared as written.
    for (const std::string& r : c.reports)
        expected.push_back(r == "$peer" ? ctx.peer : r == "$user" ? ctx.user : r);
    EXPECT_EQ(out, expected);
    const std::string& needle = c.sent;
    // Matches a fragment anywhere in a stanza, so a case can name a namespace, a request id or an
    // attribute without fixing the whole text.
    const auto isRequest = [&](const imserver::Received& r) {
        return r.channel == "xmpp" && r.text.find(needle) != std::string::npos;
    };
    if (!c.sent.empty()) {
        // Waits up to ten seconds instead of looking once. The return then skips the check below,
        // which is for cases that must send nothing.
        EXPECT_TRUE(server().waitForReceived(isRequest, std::chrono::seconds(10))) << c.sent;
        return;
    }
    // A refused call sends no request; the login's own follow-up requests may still arrive.
    for (const auto& r : server().received()) {
        // A request means a stanza that starts with an iq element. Presence and the login exchange
        // do not count, which is why a refused password can be listed as sending nothing.
        const bool request = r.channel == "xmpp" && r.text.starts_with("<iq");
        const bool loginFollowUp = r.text.find("B5kuz-2") != std::string::npos
            || r.text.find("9R4Fq-238") != std::string::npos;
        EXPECT_FALSE(request && !loginFollowUp) << r.text;
    }
}

using H = XMPPManager;

// The case name becomes the test's name, so it must be unique in this list and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(, OlderFormTest,
    testing::Values(
        // Login.
        OlderCase { "LoginSucceeds", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                h.loginWithUserName(" " + c.user, kPassword, ok(o), text(o));
            },
            { "ok" }, "<presence" },
        OlderCase { "LoginWrongPassword", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // The text is the one NRIMError gives for code 58, handed over alone without its
                // code.
                h.loginWithUserName(c.user, "wrong-pass", ok(o), text(o));
            },
            { "用户名或密码错误" }, "" },
        OlderCase { "LoginNoUserName", false, nullptr,
            [](H& h, const Ctx&, Out& o) { h.loginWithUserName("  ", kPassword, ok(o), text(o)); },
            { "用户名不能为空" }, "" },
        OlderCase { "LoginNoPassword", false, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.loginWithUserName(c.user, "", ok(o), text(o)); },
            { "密码不能为空" }, "" },
        OlderCase { "LoginMissingPassword", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // A missing password is a different failure from an empty one: nullopt reports a
                // null pointer text, while the empty string in the case above reports that the
                // password must not be empty.
                h.loginWithUserName(c.user, std::nullopt, ok(o), text(o));
            },
            { "空指针异常" }, "" },
        OlderCase { "LoginBeforeSetUp", false,
            [] { NRIMPersonal::shareInstance()->appkey.clear(); },
            [](H& h, const Ctx& c, Out& o) { h.loginWithUserName(c.user, kPassword, ok(o), text(o)); },
            { "请先调用onCreateAppkey接口配置appkey" }, "" },
        OlderCase { "LoginConfigurationDown", false,
            [] { ImServiceSettings::current().configServiceUrl = "http://127.0.0.1:1"; },
            [](H& h, const Ctx& c, Out& o) { h.loginWithUserName(c.user, kPassword, ok(o), text(o)); },
            { "连接失败" }, "" },
        // Account.
        OlderCase { "NicknameIsTrimmed", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterNickname("  New Nick\t", code(o)); },
            { "0" }, "<name>New Nick</name>" },
        OlderCase { "NicknameEmpty", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterNickname("   ", code(o)); }, { "4" }, "" },
        OlderCase { "NicknameTooLong", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterNickname(std::string(51, 'n'), code(o)); },
            { "5" }, "" },
        OlderCase { "NicknameNotConnected", false, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterNickname("Nick", code(o)); }, { "3" }, "" },
        OlderCase { "PhoneAccepted", true, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.alterPhonenumber(c.phone, code(o)); }, { "72" },
            "jabber:iq:userphone" },
        OlderCase { "PhoneEmpty", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterPhonenumber("", code(o)); }, { "8" }, "" },
        OlderCase { "PhoneMalformed", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterPhonenumber("12345", code(o)); }, { "9" }, "" },
        OlderCase { "PhoneNotConnected", false, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.alterPhonenumber(c.phone, code(o)); }, { "7" },
            "" },
        OlderCase { "PhoneCodeBeforeANumber", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterPhoneByCaptcha("1234", code(o)); }, { "2" },
            "" },
        OlderCase { "PhoneCodeMalformed", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterPhoneByCaptcha("12a4", code(o)); }, { "5" },
            "" },
        OlderCase { "PasswordChanged", true, nullptr,
            [](H& h, const Ctx&, Out& o) {
                // Success is reported as 0 here and for the nickname, whereas an accepted phone
                // number is reported as 72.
                h.alterPasswordOldPassword(kPassword, "n3w-pass", code(o));
            },
            { "0" }, "jabber:iq:changepassword" },
        OlderCase { "PasswordTooShort", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.alterPasswordOldPassword(kPassword, "12345", code(o)); },
            { "43" }, "" },
        OlderCase { "PasswordMissing", true, nullptr,
            [](H& h, const Ctx&, Out& o) {
                // The missing password gives 4 and the five-character one above gives 43; both are
                // refused before a request is made.
                h.alterPasswordOldPassword(kPassword, std::nullopt, code(o));
            },
            { "4" }, "" },
        OlderCase { "PasswordNotConnected", false, nullptr,
            [](H& h, const Ctx&, Out& o) {
                // The older forms number the same failure differently: not connected is 2 here, 3
                // for the nickname and 7 for the phone number.
                h.alterPasswordOldPassword(kPassword, "n3w-pass", code(o));
            },
            { "2" }, "" },
        // Registration.
        OlderCase { "RegisterWithPhone", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // The r prefix gives a name other than the two accounts known to the test. The
                // empty nickname is accepted.
                h.registerWithUserName(
                    "r" + c.user, kPassword, kPassword, "", c.phone, ok(o), text(o));
            },
            { "ok" }, "jabber:iq:register" },
        OlderCase { "RegisterConfirmationDiffers", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // The two passwords are compared locally, so a difference is reported without any
                // request.
                h.registerWithNoPhoneUserName(
                    "r" + c.user, kPassword, "other-pass", "Reg", ok(o), text(o));
            },
            { "确认密码与密码不符合" }, "" },
        OlderCase { "RegisterBadPhone", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // The malformed number is reported with a general text about the account data, not
                // with one about the phone.
                h.registerWithUserName(
                    "r" + c.user, kPassword, kPassword, "", "2370000", ok(o), text(o));
            },
            { "注册的账号信息不合法" }, "" },
        OlderCase { "RegisterBadNickname", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // A tab inside the nickname makes it invalid, unlike the tab at the end that
                // alterNickname trims away.
                h.registerWithNoPhoneUserName(
                    "r" + c.user, kPassword, kPassword, "a\tb", ok(o), text(o));
            },
            { "注册的昵称不合法" }, "" },
        OlderCase { "RegisterNameTaken", false, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // Whether a name is taken is known to the server alone, so this failure, unlike
                // the three before it, must come after a register request.
                h.registerWithNoPhoneUserName(c.peer, kPassword, kPassword, "", ok(o), text(o));
            },
            { "注册的用户已存在" }, "jabber:iq:register" },
        OlderCase { "CodeBeforeRegistration", false, nullptr,
            [](H& h, const Ctx&, Out& o) { h.sendVerificationcode("1234", ok(o), text(o)); },
            { "注册发送验证码时没有可用手机号，未调用带手机号注册接口" }, "" },
        // User records.
        OlderCase { "AnotherUsersRecord", true, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.getUserinfo(c.peer, user(o)); }, { "$peer" },
            "9R4Fq-240" },
        OlderCase { "AnUnknownUsersRecord", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.getUserinfo("nobody", user(o)); }, { "null" },
            "9R4Fq-240" },
        OlderCase { "OwnRecord", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.returnUserInfoModel(user(o)); }, { "$user" },
            "9R4Fq-238" },
        // Friends.
        OlderCase { "AddFriend", true, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.XMPPAddFriendSubscribe(c.peer, ok(o), text(o)); },
            { "ok" }, "type=\"subscribe\"" },
        OlderCase { "AddSelf", true, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.XMPPAddFriendSubscribe(c.user, ok(o), text(o)); },
            { "不能加自己为好友" }, "" },
        OlderCase { "AcceptFriend", true, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                // No request from the peer is arranged first: accepting is reported as done and
                // the presence is sent all the same. Rejecting, below, works alike.
                h.acceptPresenceSubscriptionRequestFrom(c.peer, ok(o), text(o));
            },
            { "ok" }, "type=\"subscribed\"" },
        OlderCase { "RejectFriend", true, nullptr,
            [](H& h, const Ctx& c, Out& o) {
                h.rejectPresenceSubscriptionRequestFrom(c.peer, ok(o), text(o));
            },
            { "ok" }, "type=\"unsubscribed\"" },
        OlderCase { "RemoveAStranger", true, nullptr,
            [](H& h, const Ctx&, Out& o) { h.removeFriend("stranger", ok(o), text(o)); },
            { "用户不在好友列表中" }, "" },
        OlderCase { "SilenceAFriend", true, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.setUserSilent(c.peer, true, code(o)); }, { "0" },
            "silence" },
        OlderCase { "SilenceNotConnected", false, nullptr,
            [](H& h, const Ctx& c, Out& o) { h.setUserSilent(c.peer, true, code(o)); }, { "2" },
            "" },
        OlderCase { "SilentList", true, nullptr,
            [](H& h, const Ctx&, Out& o) {
                h.userSilentList([&o](std::int32_t c, auto names) {
                    // Records whether a list came with the code, not what it holds, so the result
                    // does not depend on who is silenced.
                    o.push_back(std::to_string(c) + (names ? " list" : " none"));
                });
            },
            { "0 list" }, "silence" },
        OlderCase { "SilentListNotConnected", false, nullptr,
            [](H& h, const Ctx&, Out& o) {
                h.userSilentList([&o](std::int32_t c, auto names) {
                    // On failure the code comes with no list at all, which lets a caller tell it
                    // from a successful answer with nobody in it.
                    o.push_back(std::to_string(c) + (names ? " list" : " none"));
                });
            },
            { "2 none" }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XMPPManagerSessionTest, OlderConnectionStateCallbacksGetTexts)
{
    Out repeat, connected, failed, deleted;
    // Registered before the first login, so that its connection is heard too. The arguments are,
    // in order, the callbacks for a repeated login, a connection, a failure and a deleted account.
    XMPPManager::defaultManager()->repeatLoginblock(
        text(repeat), text(connected), text(failed), text(deleted));
    loggedIn();
    // Ends the first session from the server's side, which the client has to report as a login on
    // another device.
    ASSERT_TRUE(server().kickOff(node_));
    ASSERT_TRUE(waitUntil([&] { return !repeat.empty(); }));
    // Clears what the fixture gathered during the first login, so that the second starts from an
    // empty record.
    reports_ = {};
    loggedIn();
    ASSERT_TRUE(server().deleteAccount(node_));
    ASSERT_TRUE(waitUntil([&] { return !deleted.empty(); }));
    EXPECT_EQ(repeat, Out { "账号在其他设备重复登录" });
    EXPECT_EQ(deleted, Out { "用户已被删除" });
    // One text for each of the two logins; the registration survives being kicked off.
    EXPECT_EQ(connected, (Out { "服务器连接成功", "服务器连接成功" }));
    // Being kicked off or deleted has its own callback and must not be reported as a failed
    // connection as well.
    EXPECT_TRUE(failed.empty());

    // Without network each callback hears so at once.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    Out offline;
    // Two callbacks share one list and the other two are null. The result is compared without
    // running the clock, so both texts must come during the call itself.
    XMPPManager::defaultManager()->repeatLoginblock(text(offline), nullptr, text(offline), nullptr);
    EXPECT_EQ(offline, (Out { "当前网络不可用,请检查网络设置", "当前网络不可用,请检查网络设置" }));
}

TEST_F(XMPPManagerSessionTest, OlderListenersHearRecordsRequestsAndTheFriendList)
{
    const std::string named = "n" + user_, nameless = "m" + user_;
    for (const auto& who : { named, nameless })
        ASSERT_TRUE(server().addUser({ who + "#" + kKey, kPassword, who + " card", "", "" }));
    // The two friends differ in what matters here: this roster entry carries a name, while the
    // next has an empty one.
    ASSERT_TRUE(server().addRosterItem(node_, named + "#" + kKey, "both", "Named"));
    ASSERT_TRUE(server().addRosterItem(node_, nameless + "#" + kKey, "to", ""));
    auto hub = XMPPManager::defaultManager();
    Out own, others, order;
    std::vector<std::vector<std::string>> lists;
    // The listeners are set before the login, because the records and lists they wait for are
    // produced by it.
    hub->returnOwernInfoModel(user(own));
    hub->returnOtherUserinfoModel(user(others));
    // Only the older listener watches the friend list: the login still fetches the roster.
    hub->rosterDidEndPopulating([&](auto list) {
        std::vector<std::string> names;
        for (const auto& u : list)
            names.push_back(u->userName);
        lists.push_back(names);
    });
    hub->returnPresenceFromUserListern([&](auto r) { order.push_back("older " + r->frome); });
    loggedIn();
    // Waits for two lists, as the first one is expected to be incomplete.
    ASSERT_TRUE(waitUntil([&] { return !own.empty() && lists.size() >= 2; })) << lists.size();
    // A fatal failure inside a helper leaves just the helper, so the macro is needed to stop this
    // test as well. The exchange gives further reports time to arrive before the comparisons.
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    clock_->runUntilIdle();
    EXPECT_EQ(own, Out { user_ });
    // Named is absent because its roster entry already has a name; a record is reported just for
    // the friend without one.
    EXPECT_EQ(others, Out { nameless });
    // The first list holds the friend whose name is known, and the second follows with both once
    // the other's record is there.
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>> { { named }, { named, nameless } }));

    // A friend request reaches the older listener first, then the facade's monitor, once each.
    NRIMRoster::defaultManager()->monitorRoster(
        [&](auto r) { order.push_back("monitor " + r->frome); },
        [](NRIMError e) { ADD_FAILURE() << e.code(); });
    // Comes from the server like a real request. The sender who#key@domain must reach both
    // listeners as plain who.
    ASSERT_TRUE(server().sendStanza(node_,
        "<presence type='subscribe' guid='9' from='who#" + std::string(kKey)
            + "@orbalt.test'><status>加个好友吧</status></presence>"));
    ASSERT_TRUE(waitUntil([&] { return order.size() >= 2; }));
    // Lets anything still queued run, so that a second delivery to either listener would show up
    // in the order compared next.
    clock_->runUntilIdle();
    EXPECT_EQ(order, (Out { "older who", "monitor who" }));
}

}  // namespace
