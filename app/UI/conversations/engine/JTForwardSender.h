// Forwarding a message to several contacts: a copy of the message goes into each picked
// contact's one-to-one conversation (made when it does not exist yet) and is sent from there.
// The chat screen and the cloud history post one of five notifications; the conversation engine
// observes them and hands each to the matching handler here.
//
// Order per contact: the record is built on the main thread in send state 1; its files are
// written, and it is merged into its conversation, on the engine's writer queue; back on the
// main thread the host lists the conversation as the merge left it, the open chat gets the
// record (or the alert plays), and the bridge sends it. Its reports settle through
// JTSendSettler, as every own send does: the state is stored before "xmppSendCompleteNtf" is
// posted. A picture that does not encode, a WAV that does not convert or a conversation id
// that cannot name a folder ends the same way in state 2, with nothing sent.
#pragma once

#include "app/UI/conversations/engine/JTSendSettler.h"

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContacter;
class JTSessionInfo;
class MessageModel;

namespace foundation {
class DispatchQueue;
struct Notification;
}  // namespace foundation

// What forwarding asks of the conversation list (the engine). Main thread only; held weakly.
class JTForwardSenderHost {
public:
    virtual ~JTForwardSenderHost() = default;
    // The listed one-to-one conversation of `contact`, or nullptr.
    [[nodiscard]] virtual std::shared_ptr<JTSessionInfo> isSessionExistWithContacter(
        const JTContacter& contact)
        = 0;
    // Lists `session` (read afresh after the record was stored) at the top of its section and
    // updates the badges.
    virtual void refreshDataWithSession(const std::shared_ptr<JTSessionInfo>& session) = 0;
    // Hands the record to the open chat when that chat shows `sessionID`; true when it did (no
    // alert plays then).
    virtual bool deliverToOpenChat(
        const std::string& sessionID, const std::shared_ptr<MessageModel>& message)
    {
        return false;
    }
    // The incoming-message alert (sound and vibration as the user's switches allow).
    virtual void playInMsgSound() { }
};

// The IM bridge's sends and the picture encoder, as the engine wires them. Each send calls
// progress zero or more times and then result once, all on the main queue and never inside the
// send call itself.
struct JTForwardBridge {
    using Progress = std::function<void(double fraction)>;
    using Result = std::function<void(bool sent, std::shared_ptr<MessageModel> record)>;
    using Send = std::function<void(std::shared_ptr<MessageModel> record, Progress, Result)>;

    Send sendTextMessage;  // text, location and link card
    Send sendImageMessage;
    Send sendVoiceMessage;  // gets the AMR record
    // The picture handed over by a screen (an object of the UI layer, which this headless
    // library cannot open) as JPEG of `quality` 0...1; nullopt when it does not encode. Unset,
    // every picture fails to encode.
    std::function<std::optional<foundation::Data>(const foundation::Value& picture, double quality)>
        encodeJPEG;
    // What the send settler asks the library; unset, every failure is final.
    JTSendProbe probe;
};

class JTForwardSender : public std::enable_shared_from_this<JTForwardSender> {
public:
    using Contacts = std::vector<std::shared_ptr<JTContacter>>;

    // The five notifications (posted on the main thread, no object). "userInfoKey" holds the
    // picked contacts (JTContacter objects) in sending order; "messageContentKey" the content:
    // text, picture object, WAV bytes, location JSON text, link-card JSON text. The location's
    // picture, optional, is under "messageObject".
    static constexpr const char* kTextNtf = "SendXmppTextWithContacterNtf";
    static constexpr const char* kImageNtf = "SendXmppImageWithContacterNtf";
    static constexpr const char* kAudioNtf = "SendXmppAudioWithContacterNtf";
    static constexpr const char* kLocationNtf = "SendXmppLocationWithContacterNtf";
    static constexpr const char* kRichTextNtf = "SendXmppRichTextWithContacterNtf";
    // What every sender posts: progress {"messageIdKey", "progressKey" (float)} and, once per
    // send after the final state is stored, complete {"messageModel"}.
    static constexpr const char* kProgressNtf = "xmppSendProgressNtf";
    static constexpr const char* kCompleteNtf = "xmppSendCompleteNtf";

    // `writeQueue` is the engine's one writer queue ("receive.msg.queue"); every store and file
    // write of forwarding runs there, in the order of the calls.
    [[nodiscard]] static std::shared_ptr<JTForwardSender> create(
        std::weak_ptr<JTForwardSenderHost> host, JTForwardBridge bridge,
        std::shared_ptr<foundation::DispatchQueue> writeQueue);
    ~JTForwardSender();
    JTForwardSender(const JTForwardSender&) = delete;
    JTForwardSender& operator=(const JTForwardSender&) = delete;

    // Notification handlers; a payload of the wrong kind is logged and forwards nothing, a
    // contact entry that is not a JTContacter is skipped. Main thread.
    void sendXmppTextWithContacter(const foundation::Notification& notification);
    void sendXmppImageWithContacter(const foundation::Notification& notification);
    void sendXmppAudioWithContacter(const foundation::Notification& notification);
    void sendXmppLocationWithContacter(const foundation::Notification& notification);
    void sendXmppRichTextWithContacter(const foundation::Notification& notification);

    // The same, typed. Main thread.
    void forwardText(const Contacts& contacts, const std::string& text);
    void forwardImage(const Contacts& contacts, const foundation::Value& picture);
    void forwardAudio(const Contacts& contacts, const foundation::Data& wav);
    void forwardLocation(
        const Contacts& contacts, const std::string& json, const foundation::Value& picture);
    void forwardRichText(const Contacts& contacts, const std::string& json);

    // Starts nothing more and stops calling the host. Records already handed to the bridge
    // still settle: their state is stored in the file they were written to and
    // "xmppSendCompleteNtf" is posted.
    void stop();
    [[nodiscard]] bool isStopped() const { return stopped_; }

private:
    struct Passkey { };

public:
    JTForwardSender(Passkey, std::weak_ptr<JTForwardSenderHost> host, JTForwardBridge bridge,
        std::shared_ptr<foundation::DispatchQueue> writeQueue);

private:
    struct Job;
    void forward(const Contacts& contacts, const std::function<void(Job&)>& build);
    void store(std::shared_ptr<Job> job);
    void deliver(std::shared_ptr<Job> job, std::shared_ptr<JTSessionInfo> fresh);
    void send(std::shared_ptr<Job> job);
    // A job that never reached the bridge: its record fails.
    void failUnsent(const std::shared_ptr<Job>& job);

    std::weak_ptr<JTForwardSenderHost> host_;
    JTForwardBridge bridge_;
    std::shared_ptr<foundation::DispatchQueue> writeQueue_;
    bool stopped_ = false;
};
