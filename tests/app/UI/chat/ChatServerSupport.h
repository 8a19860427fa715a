// The IM stand-in for the bubble tests that fetch: one server per test binary on loopback
// (plain streams), its upload service filled the way a sender fills it, and the links it
// answers, directly or through a fault proxy's port. For the tests that send, the IM bridge
// signed in to a stand-in of the test's own, with a raw client as the peer.
#pragma once

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "tests/app/EIM_XMPP/XMPPManagerTestApi.h"
#include "tests/support/EndOfTests.h"
#include "tests/support/ImRoundTrip.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"
#include "testservers/im/ImServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace chattest {

inline imserver::ImServer& imServer()
{
    static std::unique_ptr<imserver::ImServer> instance = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        // Guids and time stamps on the test's clock, as the client's own messages are.
        o.nowMillis
            = [] { return static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000); };
        o.requireTls = false;
        auto s = std::make_unique<imserver::ImServer>(o);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        // Its threads end before main returns, not in the exit handlers.
        testsupport::atEndOfTests([server = s.get()] { server->stop(); });
        return s;
    }();
    return *instance;
}

struct UploadLinks {
    std::string original;
    std::string middle;
};

// Uploads `bytes` as `name` through the stand-in's upload service, as a sender does.
inline UploadLinks upload(const std::string& name, const std::string& bytes, const char* mime)
{
    httplib::Client http("127.0.0.1", imServer().httpPort());
    httplib::MultipartFormDataItems items = {
        { "fileName", name, "", "" },
        { name, bytes, name, mime },
    };
    auto res = http.Post("/pafs/rest/uploadservices/uploadbynewimagetype", items);
    EXPECT_TRUE(res && res->status == 200);
    if (!res || res->status != 200)
        return {};
    auto answer = foundation::Json::parse(res->body);
    EXPECT_FALSE(answer["original_link"].string().empty()) << res->body;
    return { answer["original_link"].string(), answer["middle_link"].string() };
}

// `link` with its port replaced by `port`: the same file through a fault proxy.
inline std::string viaPort(const std::string& link, std::uint16_t port)
{
    auto hostEnd = link.find(':', link.find("//") + 2);
    auto pathStart = link.find('/', hostEnd);
    return link.substr(0, hostEnd + 1) + std::to_string(port) + link.substr(pathStart);
}

// The body a GET of `link` (http on loopback) answers; "<none>" when it fails.
inline std::string fetch(const std::string& link)
{
    const auto hostStart = link.find("//") + 2;
    const auto portStart = link.find(':', hostStart) + 1;
    const auto pathStart = link.find('/', hostStart);
    if (link.rfind("http://", 0) != 0 || portStart == 0 || pathStart == std::string::npos)
        return "<none>";
    httplib::Client http(link.substr(hostStart, portStart - 1 - hostStart),
        std::stoi(link.substr(portStart, pathStart - portStart)));
    auto res = http.Get(link.substr(pathStart));
    return res && res->status == 200 ? res->body : std::string("<none>");
}

// How many GETs of `link`'s path the stand-in answered.
inline int downloads(const std::string& link)
{
    auto path = link.substr(link.find('/', link.find("//") + 2));
    int n = 0;
    for (const auto& r : imServer().received())
        n += r.channel == "http" && r.user == "GET " + path;
    return n;
}

// Every regular file under `root`.
inline std::set<std::string> filesUnder(const std::filesystem::path& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out.insert(it->path().string());
    return out;
}

// Runs the main loop until `done` holds, for loopback I/O; false after `seconds` of real time.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

// Whether `needle` shows in any attribute or text of `node` or its children.
inline bool mentions(const testsupport::XmlNode& node, const std::string& needle)
{
    if (node.text.find(needle) != std::string::npos)
        return true;
    for (const auto& [key, value] : node.attrs)
        if (value.find(needle) != std::string::npos)
            return true;
    for (const auto& child : node.children)
        if (mentions(child, needle))
            return true;
    return false;
}

// The IM bridge signed in as the user 10001 to a stand-in of its own (plain streams), which
// also knows the contact 10003. The configuration names a fault proxy as the XMPP address, so
// a test can cut or hang the link, and the stand-in may end its streams without harm to other
// tests. signIn() after the test's clock and user are installed, signOut() before they go.
class ChatBridge {
public:
    void signIn(const std::shared_ptr<TestClock>& clock)
    {
        // The library's objects read the shared clock when they are made: an earlier test's
        // must not outlive its clock here.
        releaseLibrary();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        imserver::Options o;
        o.domain = "orbalt.test";
        // Guids and time stamps on the test's clock, as the client's own messages are.
        o.nowMillis
            = [] { return static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000); };
        o.requireTls = false;
        server_ = std::make_unique<imserver::ImServer>(o);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        auto& im = ImServiceSettings::current();
        for (const char* user : { "10001_1001", "10003_1001" })
            ASSERT_TRUE(server_->addUser({ node(user), im.imPassword, user, "", "" }));
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->xmppPort());
        ASSERT_TRUE(proxy_->start());
        server_->setAdvertisedXmppPort(proxy_->port());
        // Uploads go through a proxy of their own, which passes bytes on until a test cuts it.
        uploadProxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->httpPort());
        ASSERT_TRUE(uploadProxy_->start());
        server_->setAdvertisedUploadPort(uploadProxy_->port());
        im.configServiceUrl = "http://127.0.0.1:" + std::to_string(server_->httpPort());
        im.allowPlaintextStream = true;
        ImMediaUploader::settings().scheme = "http";

        JTIM_SDK_Manager::initXmppSDK();
        // The library keeps both blocks and calls them again at later logins and drops.
        auto signedIn = std::make_shared<std::optional<bool>>();
        JTIM_SDK_Manager::xmppLogin([signedIn] { *signedIn = true; },
            [signedIn](const NRIMError&) { signedIn->emplace(signedIn->value_or(false)); });
        ASSERT_TRUE(waitUntil([&] { return signedIn->has_value(); }));
        ASSERT_TRUE(**signedIn);
        clock->runUntilIdle();
    }

    void signOut(const std::shared_ptr<TestClock>& clock)
    {
        peers_.clear();
        NRIMCommon::defaultManager()->goOffLine();
        EXPECT_TRUE(
            waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
        clock->runFor(5);
        clock->runUntilIdle();
        releaseLibrary();
        ImAddress::setDomain({});
        ImServiceSettings::current() = ImServiceSettings {};
        ImMediaUploader::settings() = {};
        foundation::Reachability::setStatusOverride(std::nullopt);
        if (proxy_)
            proxy_->stop();
        if (uploadProxy_)
            uploadProxy_->stop();
        if (server_)
            server_->stop();
        proxy_.reset();
        uploadProxy_.reset();
        server_.reset();
    }

    [[nodiscard]] static bool isSignedIn() { return XMPPManager::defaultManager()->isLogined(); }

    // Lets the library's reconnection bring the stream back until `back()` holds. Its tries
    // back off on the clock, doubling up to a minute: while one is pending the clock runs to the
    // next timer, and while one is under way it stands still, so that no connect time-out falls
    // inside real I/O, and the test waits for that try's outcome in real time only.
    [[nodiscard]] static bool reconnected(
        const std::shared_ptr<TestClock>& clock, const std::function<bool()>& back)
    {
        auto reconnect = XMPPManagerTestApi::reconnectModule(*XMPPManager::defaultManager());
        if (!reconnect)
            return false;
        for (int step = 0; step < 200; ++step) {
            if (back())
                return true;
            if (reconnect->isWaiting()) {
                clock->runFor(std::max(0.0, clock->nextDueIn().value_or(0.0)) + 0.001);
                continue;
            }
            // A try under way, or the drop not yet seen: its outcome is a sign-in or the next
            // try pending.
            if (!waitUntil([&] { return back() || reconnect->isWaiting(); }))
                return back();
        }
        return back();
    }

    // Barrier for what reaches the user or leaves, for after a wait for at least what a test
    // expects: a round trip of the user's own stream (every stanza the stand-in sent before is
    // handled, every one the user sent before is in its log), every HTTP answer in, then the
    // clock's queues. A count read afterwards no longer rises.
    [[nodiscard]] static bool settled(const std::shared_ptr<TestClock>& clock)
    {
        return testsupport::imRoundTrip() && testsupport::settleNetwork() && clock->runUntilIdle();
    }
    // The message stanzas under `id` that `peer` got, after a round trip of its own stream;
    // call it after settled(), so that everything the user sent has reached the stand-in.
    [[nodiscard]] static std::size_t copiesOf(
        testsupport::RawXmppClient& peer, const std::string& id)
    {
        auto got = peer.takeBeforeBarrier();
        EXPECT_TRUE(got);
        std::size_t n = 0;
        for (const auto& s : got.value_or(std::vector<testsupport::XmlNode> {}))
            n += s.name == "message" && s.attr("id") == id;
        return n;
    }
    // Whether the message sent under `messageID` waits for the stand-in's receipt.
    [[nodiscard]] static bool isWaitingForReceipt(const std::string& messageID)
    {
        return XMPPManager::defaultManager()->isReceiveSelfMessageReceipts(messageID);
    }

    [[nodiscard]] imserver::ImServer& server() const { return *server_; }
    [[nodiscard]] faultproxy::FaultProxy& proxy() const { return *proxy_; }
    // In front of the upload service the configuration names.
    [[nodiscard]] faultproxy::FaultProxy& uploadProxy() const { return *uploadProxy_; }

    // The IM node of "<uid>_<corp>" under the settings' application key.
    [[nodiscard]] static std::string node(const std::string& user)
    {
        return user + "#" + ImServiceSettings::current().appKey;
    }

    // The contact 10003 signed in on a stream of its own, straight to the stand-in, with its
    // presence sent; null when it cannot sign in. Kept until signOut().
    std::shared_ptr<testsupport::RawXmppClient> peer()
    {
        auto p = std::make_shared<testsupport::RawXmppClient>("");
        if (!p->connect(server_->xmppPort())) {
            ADD_FAILURE() << "the peer cannot connect";
            return nullptr;
        }
        if (!p->login(node("10003_1001"), ImServiceSettings::current().imPassword)) {
            ADD_FAILURE() << "the peer's login failed at " << p->failure();
            return nullptr;
        }
        p->presence();
        if (!p->roundTrip()) {
            ADD_FAILURE() << "the peer's presence was not answered";
            return nullptr;
        }
        peers_.push_back(p);
        return p;
    }

    // SASL authentications the stand-in got: one per sign-in.
    [[nodiscard]] int authentications() const
    {
        int n = 0;
        for (const auto& r : server_->received())
            n += r.channel == "xmpp" && r.text.starts_with("<auth");
        return n;
    }

    // Message stanzas the stand-in got from the user to `user` under `messageID`, the
    // acknowledgements of its receipts left out.
    [[nodiscard]] std::size_t messagesTo(
        const std::string& user, const std::string& messageID) const
    {
        std::size_t n = 0;
        for (const auto& r : server_->received())
            n += r.channel == "xmpp" && r.user == node("10001_1001")
                && r.text.starts_with("<message")
                && r.text.find("id=\"" + messageID + "\"") != std::string::npos
                && r.text.find(node(user)) != std::string::npos
                && r.text.find("urn:ravo:xmpp:receipts") == std::string::npos;
        return n;
    }

private:
    static void releaseLibrary()
    {
        NRIMChatManager::releaseDefaultManager();
        NRIMGroupManager::releaseDefaultManager();
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
    }

    std::unique_ptr<imserver::ImServer> server_;
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::unique_ptr<faultproxy::FaultProxy> uploadProxy_;
    std::vector<std::shared_ptr<testsupport::RawXmppClient>> peers_;
};

}  // namespace chattest
