// The IM hub: one process-wide object that fetches the IM configuration, sets the XMPP stream
// up, logs in within a 60-second countdown, keeps the connection (reconnect module), routes
// the replies of fixed-id requests, sends presence, receipts and push requests, and keeps the
// friend list. It reports through the facades' callbacks.
//
// Main thread only: the stream, roster and reconnect modules report on the main queue, the
// HTTP answer arrives there, and the countdown and reply time-outs run on foundation::Clock
// with the main queue. Each login attempt ends in exactly one report (success, or 56, 58, 64).
#pragma once

#include "app/EIM_XMPP/NRIMError.h"
#include "app/EIM_XMPP/ReplyRouter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HttpClient.h"
#include "platform/xmpp/Roster.h"
#include "platform/xmpp/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CImServerConfigModel;
class FriendRequestModel;
class NRIMPersonal;
class RoomInfoModel;
class UserModel;
namespace xmpp {
class Reconnect;
}

class XMPPManager : public xmpp::StreamDelegate,
                    public xmpp::RosterDelegate,
                    public std::enable_shared_from_this<XMPPManager> {
public:
    // Error code of the disconnects the hub causes itself; their events are ignored.
    static constexpr int kOwnDisconnectCode = 1886710;
    static constexpr int kLoginTicks = 60;
    static constexpr double kConnectTimeoutSeconds = 10;
    // How long a fixed-id request waits for its reply before it reports 65.
    static constexpr double kReplyTimeoutSeconds = 30;

    [[nodiscard]] static std::shared_ptr<XMPPManager> defaultManager();
    // Drops the process-wide hub (its stream is closed). Tests and logout.
    static void releaseDefaultManager();
    ~XMPPManager() override;
    XMPPManager(const XMPPManager&) = delete;
    XMPPManager& operator=(const XMPPManager&) = delete;

    // Set-up and login ----
    // Stores "#" + key as the signed-in user's application key.
    void onCreateAppkey(std::string_view key);
    // Starts the login countdown unless one runs; the first tick is at once, the 60th reports
    // 64 to the login failure callback.
    void setLoginTimer();
    // Stops the countdown; no report.
    void invalidateLoginTimer();
    [[nodiscard]] bool isCountingDown() const { return loginTimer_.has_value(); }
    // Fetches the configuration for the bare key, sets the stream up and connects as
    // `userName`, authenticating with the signed-in user's password.
    void loginConnectWithAppkey(std::string bareAppKey, std::string userName);
    // Why the stream connects: 0 to log in, 1 to register with a phone number, 2 without.
    enum class Purpose { Login = 0, Register = 1, RegisterNoPhone = 2 };
    // Fetches the configuration and connects without authenticating, then sends the
    // registration of the signed-in user's record. `done` gets 0, 68 name taken, 69 phone
    // taken, another non-zero code for any other refusal, 56 when no connection came up and 65
    // without an answer; exactly once.
    void registerConnectWithAppkey(std::string bareAppKey, std::string userName, bool withPhone,
        std::function<void(std::int32_t)> done);
    // Sends the registration's phone code on the connected (not authenticated) stream: 0, 71
    // refused, 65 no answer or no connection.
    void sendRegisterCaptchaXmlWithCaptcha(
        std::string_view captcha, std::function<void(std::int32_t)> done);
    // The configuration's "version" number through `done`; a failed fetch reports 56 to the
    // login failure callback instead (and ends a running login attempt).
    void getVersionNumWithAppkey(std::string bareAppKey, std::function<void(std::int64_t)> done);
    // Stops reconnecting and the countdown, sends unavailable presence and disconnects.
    void offLine();
    [[nodiscard]] bool isLogined() const;
    // The server domain from the stream header; empty before the first connect.
    [[nodiscard]] const std::string& getOpenFireName() const { return openFireNameStr_; }
    [[nodiscard]] std::string jidWithUsername(std::string_view userName) const;
    [[nodiscard]] std::string ownBareJid() const;

    // Sending ----
    // Sends a stanza on the current stream; false when there is none.
    bool send(xmpp::XmlElement stanza);
    // Sends a fixed-id request and waits for its reply (nullptr after kReplyTimeoutSeconds or
    // when it cannot be sent). Needs an authenticated stream.
    void sendIQ(xmpp::XmlElement iq, ReplyRouter::Handler handler);

    // Own record: asked for after each login; fills the user's phone and nickname.
    void requestSelfInfo(std::function<void(std::shared_ptr<UserModel>)> done);

    // Push ----
    void configToken(std::vector<std::uint8_t> token);
    // Each byte as two upper-case hex digits.
    [[nodiscard]] static std::string stringWithDeviceToken(const std::vector<std::uint8_t>& token);
    void subscribePushNotification(std::string certificateType, std::function<void()> success,
        std::function<void(std::string)> failure);
    void cancelPushNotification();
    void setUnReadMessageCount(std::int64_t count);

    // Groups ----
    // One group's detail; each call gets the answer for its own group.
    void requestGroupDetail(std::string_view groupId,
        std::function<void(std::shared_ptr<RoomInfoModel>)> success,
        std::function<void(NRIMError)> failure);

    // Friends ----
    // Empties the friend list and asks the server for the roster.
    void startFetchRoster();
    // Whether some record of the friend list has this user name.
    [[nodiscard]] bool isInRosterForUsername(std::string_view userName) const;
    // Asks the roster module to remove the user; true when it refused (nothing was sent).
    [[nodiscard]] bool isRemovedFromRosterForUsername(std::string_view userName);
    // Guid of the last friend request reported to the monitor callback.
    [[nodiscard]] const std::string& friendGuid() const { return friendGuid_; }
    [[nodiscard]] const std::vector<std::shared_ptr<UserModel>>& rostersArray() const
    {
        return rostersArray_;
    }

    // Operation state of a reply: 0 for a result; for an error its code, 88/89 for decided join
    // requests, and 1028 when the code is missing, zero or not a number; 1028 for get and set.
    [[nodiscard]] static std::int32_t getOperationStateFromIQ(const xmpp::XmlElement& iq);

    // Overrides of xmpp::StreamDelegate:
    void streamDidConnect(xmpp::Stream&) override;
    void streamDidAuthenticate(xmpp::Stream&) override;
    void streamDidNotAuthenticate(xmpp::Stream&, const xmpp::XmlElement& failure) override;
    bool streamDidReceiveIQ(xmpp::Stream&, const xmpp::XmlElement& iq) override;
    void streamDidReceivePresence(xmpp::Stream&, const xmpp::XmlElement& presence) override;
    void streamDidReceiveError(xmpp::Stream&, const xmpp::XmlElement& error) override;
    void streamDidDisconnect(xmpp::Stream&, const std::optional<foundation::Error>& error) override;

    // Overrides of xmpp::RosterDelegate:
    void rosterDidReceiveItem(xmpp::Roster&, const xmpp::RosterItem& item) override;
    void rosterDidReceiveSubscriptionRequest(
        xmpp::Roster&, const xmpp::XmlElement& presence) override;

private:
    friend class XMPPManagerTestApi;
    XMPPManager();

    // Login ----
    void queryConfigAndConnect(std::string bareAppKey, std::string userName);
    void configDidArrive(std::uint64_t generation, const foundation::HttpResult& result,
        const std::string& bareAppKey, const std::string& userName);
    // A configuration or connection failure: ends the login attempt or the registration.
    void connectDidFail(std::int32_t code);
    void configXmppSteam(const std::string& host, std::uint16_t port, const std::string& user);
    void connectToServer(const std::string& bareAppKey, const std::string& userName);
    void timeFire();
    // Ends the running login attempt with `code` (nothing when no countdown runs). `clear`
    // drops the failure callback after the report.
    void failLoginAttempt(std::int32_t code, bool clear);
    void ownDisconnect();
    void cancelConfigRequest();
    void startAutoConnect();
    void afterLogin();
    // Registration ----
    void sendRegisterInfoWithOrNoPhone(bool withPhone);
    // Sends `iq` on a connected stream, authenticated or not.
    void sendIQOnOpenStream(xmpp::XmlElement iq, ReplyRouter::Handler handler);
    // Friends ----
    [[nodiscard]] std::shared_ptr<FriendRequestModel> friendRequestFrom(
        const xmpp::XmlElement& presence, std::string status, std::int32_t handleStatus) const;

    std::shared_ptr<foundation::Clock> clock_;
    std::shared_ptr<NRIMPersonal> personal_;
    std::shared_ptr<CImServerConfigModel> serverModel_;
    std::shared_ptr<xmpp::Stream> stream_;
    std::shared_ptr<xmpp::Roster> rosterModule_;
    std::shared_ptr<xmpp::Reconnect> reconnectModule_;
    std::string host_;
    std::string openFireNameStr_;
    bool everConnectToServer_ = false;
    // Set from a started connect until the hub has seen that connection's disconnect event, so
    // a late event of an old connection cannot end a new attempt.
    bool connectionLive_ = false;
    // Whether the running attempt has connected yet: a drop before that is an older
    // connection's and does not end it.
    bool attemptConnected_ = false;
    Purpose purpose_ = Purpose::Login;
    std::function<void(std::int32_t)> registrationDone_;
    std::optional<foundation::TimerID> loginTimer_;
    int secondsCountDown_ = 0;
    std::string lastLoginName_;
    std::optional<foundation::HttpRequestID> configRequest_;
    // (bare key, user) of a connect that waits for the hub's own disconnect to finish.
    std::optional<std::pair<std::string, std::string>> connectAfterOwnDisconnect_;
    std::uint64_t configGeneration_ = 0;
    ReplyRouter router_;

    std::vector<std::shared_ptr<UserModel>> rostersArray_;
    std::vector<std::shared_ptr<RoomInfoModel>> roomArray_;
    std::vector<std::uint8_t> deviceToken_;
    std::string pushRequestId_;
    std::function<void()> subscribeSucessfulBlock_;
    std::function<void(std::string)> subscribeFailBlock_;
    std::string friendGuid_;
};
