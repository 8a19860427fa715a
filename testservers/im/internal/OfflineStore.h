// What the IM stand-in keeps for a user until the user has it: messages written into the
// user's live stream and not yet acknowledged, messages to announce at the next login (and kept
// until the announcement is acknowledged), stanzas to hand over after the next initial presence
// (notices, friend requests, injected stanzas) and read receipts for the history service. Any
// local user can make the server store for anyone, so the store is bounded per user (items and
// bytes, all kinds together, unacknowledged messages included) and over all users (bytes); an
// add beyond a bound keeps nothing and answers false, and the caller tells the sender where the
// protocol has a way to. Not thread-safe: the hub calls it under its mutex.
//
// A message's life: addInFlight when written into the stream, then acknowledge (gone) or
// streamEnded (back among the stored messages); addMessage for a user without a stream; then
// announce at a login, and acknowledge of the announcing stanza (gone) or, after another
// streamEnded, announce again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imserver::internal {

class OfflineStore {
public:
    struct Limits {
        std::size_t itemsPerUser = 1000;
        std::size_t bytesPerUser = 16u << 20;
        std::size_t bytesTotal = 256u << 20;
    };
    struct Message {
        std::string conversation;  // history key
        std::string xml;  // the stanza as it was (or would have been) delivered
        std::int64_t guid = 0;
        std::string id;  // the stanza's id, which the client's acknowledgement names
    };
    // One conversation's announcement: its newest stored message and how many are stored.
    struct Announcement {
        Message newest;
        int count = 0;
    };

    explicit OfflineStore(Limits limits)
        : limits_(limits)
    {
    }

    // False, keeping nothing, when the item would pass a bound.
    [[nodiscard]] bool addMessage(const std::string& node, Message message);
    [[nodiscard]] bool addLater(const std::string& node, std::string xml);
    [[nodiscard]] bool addReadReceipt(const std::string& node, std::string xml);
    // A message written into the user's live stream, kept until the user acknowledges its id.
    // False, keeping nothing, when it would pass a bound; the caller then does not write it.
    [[nodiscard]] bool addInFlight(const std::string& node, Message message);

    // The user's stream ended: its unacknowledged messages go back among the stored ones, in
    // the order they were written, to be announced at the next login. Their places in the
    // bounds were taken when they were written, so nothing is refused here.
    void streamEnded(const std::string& node);
    // One announcement per conversation with stored messages, in the order of each
    // conversation's oldest message. The messages stay until the announcing stanza is
    // acknowledged; announced again at a later login, they are announced again.
    [[nodiscard]] std::vector<Announcement> announce(const std::string& node);
    // The user acknowledged a stanza with `id`: the oldest message in flight with that id
    // goes; else a stored message with that id that was written live before its stream ended
    // and has not been announced since (an acknowledgement sent late, on a later stream); else,
    // when a stored message with that id announced its conversation, every announced message
    // of that conversation up to it. An id that names none of these (a notice, a receipt, a
    // message the client fetched in a page) changes nothing. False when nothing went.
    bool acknowledge(const std::string& node, const std::string& id);

    // Each hands out and forgets that kind of item of `node`, oldest first (the stored
    // messages only, not those in flight).
    [[nodiscard]] std::vector<Message> takeMessages(const std::string& node);
    [[nodiscard]] std::vector<std::string> takeLater(const std::string& node);
    [[nodiscard]] std::vector<std::string> takeReadReceipts(const std::string& node);
    void erase(const std::string& node);
    void clear()
    {
        boxes_.clear();
        totalBytes_ = 0;
    }

    // A stored message with what its announcement and acknowledgement rules know of it.
    struct Stored {
        Message message;
        bool announced = false;  // covered by an announcement written into a stream
        bool announcing = false;  // was itself an announcing stanza
        bool relayed = false;  // written live into a stream that ended before its ack, and
                               // not announced since
    };
    // What a user's box holds as a restart of the server keeps it: the messages in flight are
    // back among the stored ones, as when the streams end.
    struct Kept {
        std::vector<Stored> messages;  // guid order
        std::vector<std::string> later;
        std::vector<std::string> receipts;
    };
    [[nodiscard]] std::map<std::string, Kept> keep() const;
    // Puts back what keep() gave for `node`; false, keeping what fitted, when an item passes a
    // bound.
    bool restore(const std::string& node, Kept kept);

    // Stored messages (not those in flight).
    [[nodiscard]] int messageCount(const std::string& node) const;
    // The newest guid among the stored messages of `node` in `conversation`; nullopt for none.
    [[nodiscard]] std::optional<std::int64_t> newestStored(
        const std::string& node, const std::string& conversation) const;
    [[nodiscard]] int inFlightCount(const std::string& node) const;
    // Bytes of the messages in flight, counted as the bounds count them.
    [[nodiscard]] std::size_t inFlightBytes(const std::string& node) const;
    [[nodiscard]] std::size_t totalBytes() const { return totalBytes_; }

private:
    struct Box {
        std::vector<Stored> messages;  // in the order they came, which is guid order
        std::vector<Message> inFlight;  // in the order they were written
        std::size_t inFlightBytes = 0;
        std::vector<std::string> later;
        std::vector<std::string> receipts;
        std::size_t items = 0;
        std::size_t bytes = 0;
    };

    // The user's box when `bytes` more fit every bound (and then counted), else nullptr.
    Box* admit(const std::string& node, std::size_t bytes);
    void release(const std::string& node, std::size_t items, std::size_t bytes);
    template <class Item>
    bool add(const std::string& node, Item item, std::vector<Item> Box::*list);
    template <class Item>
    std::vector<Item> take(const std::string& node, std::vector<Item> Box::*list);

    Limits limits_;
    std::map<std::string, Box> boxes_;
    std::size_t totalBytes_ = 0;
};

}  // namespace imserver::internal
