// What the IM stand-in keeps for users who are not online: messages to announce at the next
// login, stanzas to hand over after the next initial presence (notices, friend requests,
// injected stanzas) and read receipts for the history service. Any local user can make the
// server store for anyone, so the store is bounded per user (items and bytes, all kinds
// together) and over all users (bytes); an add beyond a bound keeps nothing and answers false,
// and the caller tells the sender where the protocol has a way to. Not thread-safe: the hub
// calls it under its mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
        std::string xml;  // the stanza as it would have been delivered
        std::int64_t guid = 0;
    };

    explicit OfflineStore(Limits limits)
        : limits_(limits)
    {
    }

    // False, keeping nothing, when the item would pass a bound.
    [[nodiscard]] bool addMessage(const std::string& node, Message message);
    [[nodiscard]] bool addLater(const std::string& node, std::string xml);
    [[nodiscard]] bool addReadReceipt(const std::string& node, std::string xml);

    // Each hands out and forgets that kind of item of `node`, oldest first.
    [[nodiscard]] std::vector<Message> takeMessages(const std::string& node);
    [[nodiscard]] std::vector<std::string> takeLater(const std::string& node);
    [[nodiscard]] std::vector<std::string> takeReadReceipts(const std::string& node);
    void erase(const std::string& node);

    [[nodiscard]] int messageCount(const std::string& node) const;
    [[nodiscard]] std::size_t totalBytes() const { return totalBytes_; }

private:
    struct Box {
        std::vector<Message> messages;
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
