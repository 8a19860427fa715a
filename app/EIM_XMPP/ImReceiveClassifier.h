// Tells what an incoming message stanza is and where it goes, without handing it anywhere: the
// hub acknowledges, settles, filters repeats and reports by the answer. Two steps, in the order
// the hub takes them for a live stanza: classifyLive() (instruction, acknowledgement, echoes and
// receipts, offline announcement), then, when it says so, classifyDelivery() (group event or
// message); a stanza of an offline page takes the second step only.
//
// Pure: reads the stanza, the context and the sender rules, and nothing else of the hub; keeps
// no state between calls, holds no callback and sends nothing. The repeat filter stays with the
// hub: every answer that may repeat carries the key the hub checks before it hands it on. Main
// thread only, like the parsers it calls (they read the signed-in user and the domain).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class MessageModel;
class RoomInfoModel;
struct ImSenderRules;
namespace xmpp {
class XmlElement;
}

class ImReceiveClassifier {
public:
    // What the classifier needs to know of the session, taken when it is made.
    struct Context {
        std::string ownUserName;  // empty before the first login
        std::string appkey;  // "#" + key, as stored
        std::string domain;  // the XMPP domain from the stream header; empty before connect
        // Whether a sent record still waits for the server under an id. Asked only inside a
        // classify call; none: nothing waits.
        std::function<bool(std::string_view)> isWaiting;
        // The bare address the stanza of a waiting record went to, when the sender named one
        // ("" otherwise): its echo or error counts from there too. None: no such targets.
        std::function<std::string(std::string_view)> waitingTarget;
    };

    enum class Source {
        Live,  // from the stream
        OfflinePage,  // from an offline page: a group message is addressed to the user
    };

    // Why a stanza is handed on to nobody.
    enum class Reason {
        EchoSender,  // an echo not from the group in the user's name, or an error not from home
        ArriveReceiptSender,  // an arrive receipt not from the server
        GroupEventSender,  // a group event not from the group service
        NoticeSender,  // a notice from a sender that may not send one
        ErrorType,  // an error answer about some message, never a message of its own
        NoRecord,  // the parser makes no message of it
        ManyOffline,  // the record says 2 or more wait: they come by page, not one by one
    };

    enum class GroupEventKind {
        MemberUpdate,
        RoomDestroyed,
        RoomCreated,
        RenameAnswer,  // the server's answer to the user's own rename
        NickChange,
        RoomUser,  // joined, removed, left, ownership moved; invitations and their answers
        Monitored,  // the newer event extensions
    };

    // Answers ----
    // The server's own business: not acknowledged, not shown.
    struct Instruction { };
    // The server's copy (group message) or refusal (error) of a message the user sent.
    struct OwnEcho {
        std::string messageID;
        bool isSent = false;  // false: refused
    };
    // The server took a message the user sent to one peer.
    struct ArriveReceipt {
        std::string messageID;
        std::string guid;
        std::string to;  // user part of the stanza's `to`
        std::string repeatKey;
    };
    // A peer read one of the user's messages.
    struct ReadReceipt {
        std::string reader;  // user part of the sender
        std::string guid;
        std::string repeatKey;
    };
    // The newest waiting message of a conversation, with how many wait.
    struct OfflineAnnouncement {
        std::int64_t count = 0;  // 1 or more
        std::shared_ptr<MessageModel> record;  // never nullptr
    };
    // Neither instruction, echo nor receipt: the stanza goes on.
    struct Onward {
        std::optional<OfflineAnnouncement> announcement;  // reported before the delivery
        bool isDelivered = true;  // false when 2 or more wait: only the announcement goes out
    };
    struct Ignored {
        Reason reason;
    };
    using LiveVerdict
        = std::variant<Instruction, OwnEcho, ArriveReceipt, ReadReceipt, Onward, Ignored>;

    struct LiveAnswer {
        // The id the server is told was received: a receipt's under the id it answers, every
        // other stanza's under its own. Nothing for an instruction.
        std::optional<std::string> acknowledge;
        LiveVerdict verdict;
    };

    // Group records from a stanza of the group service, in the order they are reported.
    struct GroupEvent {
        GroupEventKind kind;
        std::vector<std::shared_ptr<RoomInfoModel>> records;  // no nullptr; may be empty
        // The rename answer only: 0 taken or 28 refused, for `renamedGroup`, reported before
        // the records. A refused rename reports no record.
        std::optional<std::int32_t> renameResult;
        std::string renamedGroup;
        std::string repeatKey;
    };
    // A message for the chat facade, ready to hand on: isRead false; from an offline page a
    // group message is addressed to the user.
    struct Message {
        std::shared_ptr<MessageModel> record;
        std::string repeatKey;
    };
    // The user's own message (a page, a late echo): never handed on as received; it settles a
    // record still waiting under its id as sent.
    struct OwnMessage {
        std::string messageID;
    };
    using Delivery = std::variant<GroupEvent, Message, OwnMessage, Ignored>;

    ImReceiveClassifier(Context context, const ImSenderRules& senders);

    // A live stanza's first step. When the verdict is Onward with isDelivered, the hub reports
    // the announcement (if any) first and then asks classifyDelivery(message, Source::Live).
    [[nodiscard]] LiveAnswer classifyLive(const xmpp::XmlElement& message) const;
    // A stanza to hand on, live or from an offline page.
    [[nodiscard]] Delivery classifyDelivery(const xmpp::XmlElement& message, Source source) const;

    // The read receipt a stanza carries (live or from the offline receipt page); nothing for
    // any other stanza. Any peer may send one.
    [[nodiscard]] static std::optional<ReadReceipt> readReceipt(const xmpp::XmlElement& message);
    // The count of an offline announcement: the leading integer of the element's text; 0 when
    // the element, the text or its digits are missing.
    [[nodiscard]] static std::int64_t offlineCount(const xmpp::XmlElement& message);
    // A short name for logs and test traces.
    [[nodiscard]] static const char* describe(Reason reason);

private:
    // A group's copy of a message in the user's own name, from the group service.
    [[nodiscard]] bool isOwnGroupCopy(const xmpp::XmlElement& message) const;
    [[nodiscard]] LiveVerdict classifyEcho(const xmpp::XmlElement& message) const;
    [[nodiscard]] LiveVerdict classifyArrive(
        const xmpp::XmlElement& message, const xmpp::XmlElement& receipt) const;
    [[nodiscard]] std::optional<Delivery> classifyGroupEvent(const xmpp::XmlElement& message) const;
    [[nodiscard]] Delivery classifyMessage(const xmpp::XmlElement& message, Source source) const;
    [[nodiscard]] bool isWaiting(std::string_view messageID) const;
    // Whether `message` comes from the bare address its waiting record's stanza went to.
    [[nodiscard]] bool isFromWaitingTarget(const xmpp::XmlElement& message) const;

    Context context_;
    const ImSenderRules& senders_;
};
