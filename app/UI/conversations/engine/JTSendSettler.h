// The one rule for what becomes of an own message's send: the chat, a bubble's resend, the
// forward sender and the resend after a login all settle through it.
//
// The message's row is stored in state 1 (sending) before the record goes to the IM library,
// which may report one send more than once: failed at once while offline and sent when its
// retry goes out, failed on a cut after the server took it. The settler turns those reports
// into the row's state, and the row is the truth:
// - sent: state 0 is stored and the send ends; a success wins over a failure reported before
//   it, and nothing takes it back;
// - a failure the library reports while it still holds the message (a text sent while the
//   network is down, which it tries again every 10 s for 300 s) stores state 2 at once, so the
//   retry mark shows; the library's try may still send it (then it is sent), and a resend from
//   the mark takes that try over, or, when the try has gone out and waits for the server's
//   answer, joins it: the row shows sending again and that answer settles it, so the peer never
//   gets a second copy;
// - a failure of a send that began with the IM session logged in, reported once the session
//   is down, within kRetryWindowSeconds of the message's time, is an interruption (a lost
//   connection): the row stays sending, the next login sends it again under the same id
//   (JTConversationEngine), and when the window closes first the send fails;
// - any other failure (a send made while the session was down among them) stores state 2 (the
//   retry mark) and ends the send.
// Every change is stored before "xmppSendCompleteNtf" is posted with the record, and each state
// is announced once. One send of a message id is on its way at a time: begin() refuses another
// while the library has it, and takes over one that failed or was interrupted.
//
// Main thread only. A settler lives as long as the bridge holds its blocks (or its window timer
// runs); it holds the store it was given, so a logout in between never writes into another
// user's file.
#pragma once

#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTIMSessionDataBaseNew;
class MessageModel;

// What the settler asks of the IM library about a failed send; library() asks the real one. An
// unset question answers as a library that holds nothing and is logged in would (every failure
// is final), which is what a send through a test's stand-in bridge wants.
struct JTSendProbe {
    std::function<bool(const std::string& messageID)> isSending;
    std::function<bool()> isLoggedIn;
    // Gives up the library's own later tries of the message (a resend takes them over).
    std::function<void(const std::string& messageID)> cancel;
    // Whether a try of the message has gone out and waits for the server's answer, which
    // cancel() cannot take back (a resend joins it).
    std::function<bool(const std::string& messageID)> isAwaitingAnswer = nullptr;

    [[nodiscard]] static JTSendProbe library();
};

class JTSendSettler : public std::enable_shared_from_this<JTSendSettler> {
public:
    using Store = std::shared_ptr<JTIMSessionDataBaseNew>;
    using MessagePtr = std::shared_ptr<MessageModel>;

    // How long after its time a message is still sent again by itself: the library's own
    // offline retry gives up after as long.
    static constexpr double kRetryWindowSeconds = 300;

    struct Send {
        Store store;  // the file the message's row is in
        MessagePtr record;  // the row's record, as the chat and the bubbles show it
        // The record the library gets when it is another one (a voice message's AMR copy, with
        // the same id): its payload, with the upload's link, is what the row keeps when sent.
        MessagePtr sent;
        // After the success is stored and posted (the send sound, clearing mentions).
        std::function<void()> onSent;
        JTSendProbe probe = JTSendProbe::library();
    };

    // Starts the send of `send.record` (whose row is stored): a record that is not in state 1
    // (a resend of a failed one) is stored as sending again. A send of its id that shows failed
    // while the library still tries it, or that was interrupted, is taken over: the library's
    // tries of it end. nullptr (logged) when a send of its id is in the library and not failed;
    // when the library's try of it has gone out and waits for the server's answer (the row and
    // the record are sending again, "xmppSendProgressNtf" is posted, and the running send
    // settles it); or when the row says it is sent already (then the record takes state 0 and
    // "xmppSendCompleteNtf" is posted).
    [[nodiscard]] static std::shared_ptr<JTSendSettler> begin(Send send);
    // Whether a send of `messageID` is on its way (in the library, also while it shows failed
    // and the library tries it again, or interrupted and waiting for the next login).
    [[nodiscard]] static bool isOnItsWay(const std::string& messageID);
    // Whether the send of `messageID` was interrupted and waits for the next login.
    [[nodiscard]] static bool isInterrupted(const std::string& messageID);
    // Whether the send of `messageID` shows failed while the library may still send it.
    [[nodiscard]] static bool isRetrying(const std::string& messageID);

    // Sends a stored own message again under its id through the IM bridge, by its kind: a text
    // (an @-text in a group with mentions), a picture from `filePath`, a voice message from its
    // AMR file `filePath`; an empty path looks the file up in the conversation's folder. A kind
    // that cannot be sent again, or a file that is not there, fails the send. nullptr when a
    // send of the id is on its way (or the row says it is sent).
    static std::shared_ptr<JTSendSettler> sendAgain(
        Store store, const MessagePtr& record, const std::string& filePath = {});

    ~JTSendSettler();
    JTSendSettler(const JTSendSettler&) = delete;
    JTSendSettler& operator=(const JTSendSettler&) = delete;

    // The bridge's blocks of this send.
    [[nodiscard]] JTIM_SDK_Manager::ProgressBlock progressBlock();
    [[nodiscard]] JTIM_SDK_Manager::ResultBlock resultBlock();
    [[nodiscard]] JTIM_SDK_Manager::ImageProgressBlock imageProgressBlock();
    [[nodiscard]] JTIM_SDK_Manager::ImageResultBlock imageResultBlock();

    // "xmppSendProgressNtf" for the record; the row stays sending.
    void progress(double fraction);
    // One report of the library.
    void report(bool ok);
    // The send never reached the library (a file not written, a recording that does not
    // convert): it fails as any other final failure does.
    void fail();

    [[nodiscard]] const MessagePtr& record() const { return send_.record; }
    // The record the library gets when it is made after the send began (a voice message's AMR
    // copy, once converted).
    void setSentRecord(MessagePtr sent) { send_.sent = std::move(sent); }

private:
    struct Passkey { };

public:
    JTSendSettler(Passkey, Send send);

private:
    // Retrying: failed as the row shows, while the library may still send it. Superseded: a
    // later send of the id took over; nothing of this one is stored or posted any more.
    enum class State { InLibrary, Retrying, Interrupted, Sent, Failed, Superseded };

    // A resend of `resend` while this send's try waits for the server's answer: this send goes
    // on as the resend, sending again. False, changing nothing, when the row says it is sent.
    bool join(MessageModel& resend);
    void settleSent();
    // Stores and posts state 2 (or what the row says when it is sent already); `next` is the
    // state this send takes when the row is not sent.
    void settleFailed(State next = State::Failed);
    void interrupt();
    void post() const;
    void leaveRegistry();

    Send send_;
    State state_ = State::InLibrary;
    std::int64_t messageTime_ = 0;
    // Whether the IM session was logged in when the send began: a send made while it was down
    // was not cut by losing it.
    bool beganLoggedIn_ = true;
    std::optional<foundation::TimerID> windowTimer_;
};
