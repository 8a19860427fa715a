// The IM session fixture: the IM stand-in on loopback (one per test binary), the hub and
// facades set up for a fresh user per test, the TestClock installed as the shared clock, and
// the test accessors of the stream and the hub. Real waits are for socket I/O only and end
// on what arrived.
#pragma once

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/xmpp/Reconnect.h"
#include "tests/app/EIM_XMPP/XMPPManagerTestApi.h"
#include "tests/support/EndOfTests.h"
#include "tests/support/TestClock.h"
#include "testservers/im/ImServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xmpp {
class StreamTestApi {
public:
    static std::size_t delegateCount(const Stream& s) { return s.delegates_.count(); }
};
}  // namespace xmpp

namespace imsession {

inline constexpr const char* kKey = "appk";
inline constexpr const char* kPassword = "907531";

inline bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

inline imserver::ImServer& server()
{
    static std::unique_ptr<imserver::ImServer> instance = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        o.tlsCertFile = std::string(IM_CERT_DIR) + "/server.pem";
        o.tlsKeyFile = std::string(IM_CERT_DIR) + "/server.key";
        auto s = std::make_unique<imserver::ImServer>(o);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        // Its threads end before main returns, not in the exit handlers.
        testsupport::atEndOfTests([server = s.get()] { server->stop(); });
        return s;
    }();
    return *instance;
}

// A loopback port that takes connections into its backlog and never answers.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0
            || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no silent listener";
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A configuration service that answers a fixed body.
class FixedConfigService {
public:
    explicit FixedConfigService(std::string body)
    {
        server_.Get(
            "/imadapter/client/params", [body](const httplib::Request&, httplib::Response& res) {
                res.set_header("Connection", "close");
                res.set_content(body, "application/json");
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would leave it running.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~FixedConfigService()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

struct Reports {
    int successes = 0;
    std::vector<int> failures;
    [[nodiscard]] std::size_t total() const { return successes + failures.size(); }
};

class XMPPManagerSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        foundation::HttpClient::shared().setExtraCAFile(std::string(IM_CERT_DIR) + "/ca.pem");
        auto& settings = ImServiceSettings::current();
        settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(server().httpPort());
        settings.trustedCAFile = std::string(IM_CERT_DIR) + "/ca.pem";
        static int counter = 0;
        user_ = "u" + std::to_string(++counter);
        node_ = user_ + "#" + kKey;
        ASSERT_TRUE(server().addUser({ node_, kPassword, user_ + " nick", "13900000000", "" }));
        common_ = NRIMCommon::defaultManager();
        common_->onCreateAppkey(kKey);
        common_->repeatLoginblock([this](NRIMError e) { repeat_.push_back(e.code()); },
            [this](NRIMError) { ++connected_; },
            [this](NRIMError e) { connectFails_.push_back(e.code()); },
            [this](NRIMError e) { deleted_.push_back(e.code()); });
    }

    void TearDown() override
    {
        // Its change watcher is often a lambda over the test body's locals, gone by now: it
        // goes before the sign-off can report anything to it.
        NRIMGroupManager::releaseDefaultManager();
        common_->goOffLine();
        if (auto stream = XMPPManagerTestApi::stream(*XMPPManager::defaultManager())) {
            EXPECT_TRUE(waitUntil([&] { return stream->isDisconnected(); }));
        }
        clock_->runFor(5);
        common_.reset();
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        ImAddress::setDomain({});
        ImServiceSettings::current() = ImServiceSettings {};
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        clock_->runUntilIdle();
        foundation::Clock::setShared(nullptr);
    }

    void login(const std::string& password = kPassword)
    {
        common_->loginWithUserName(
            user_, password, [this] { ++reports_.successes; },
            [this](NRIMError e) { reports_.failures.push_back(e.code()); });
    }

    // Logs in and waits for this login's success, reported once.
    void loggedIn()
    {
        const int before = reports_.successes;
        login();
        ASSERT_TRUE(waitUntil([&] { return reports_.successes > before; }))
            << testing::PrintToString(reports_.failures);
        // The client's report and the stand-in's count of the stream as online come from two
        // threads in either order; a kick-off or a notice sent before the count would find
        // nobody.
        const std::string node = user_ + "#" + std::string(kKey);
        ASSERT_TRUE(waitUntil([&] { return server().isOnline(node); })) << node;
        ASSERT_EQ(reports_.successes, before + 1) << "the login reported more than once";
    }

    // A login that was reported has nothing left in flight: the stand-in counts the stream
    // online, the login's HTTP requests are answered, and a round trip on the stream is done.
    void loginSettled()
    {
        const std::string node = user_ + "#" + std::string(kKey);
        ASSERT_TRUE(waitUntil([&] { return server().isOnline(node); })) << node;
        ASSERT_TRUE(
            waitUntil([] { return foundation::HttpClient::shared().inFlightCount() == 0; }));
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        clock_->runUntilIdle();
    }

    // A request and its answer on the user's stream: whatever the stand-in sent the user before
    // the answer has been handled when this returns.
    void roundTrip()
    {
        auto answered = std::make_shared<bool>(false);
        xmpp::XmlElement iq { "iq" };
        iq.setAttribute("type", "get");
        iq.setAttribute("id", "round-trip-" + std::to_string(++roundTrips_));
        iq.addChild(xmpp::XmlElement { "query", "urn:orbalt:test:round-trip" });
        XMPPManager::defaultManager()->sendIQ(
            std::move(iq), [answered](const xmpp::XmlElement* reply) { *answered = reply; });
        ASSERT_TRUE(waitUntil([&] { return *answered; })) << "no answer to the round trip";
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<NRIMCommon> common_;
    std::string user_;
    std::string node_;
    Reports reports_;
    std::vector<int> repeat_, connectFails_, deleted_;
    int connected_ = 0;
    int roundTrips_ = 0;
};

}  // namespace imsession
