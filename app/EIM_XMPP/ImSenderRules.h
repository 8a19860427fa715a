// Who may send what: the allow-lists the receive path checks before it trusts a stanza's
// meaning. Notices and arrive receipts come from the server itself, group events and the
// echoes of own group messages from the group service; read receipts come from any peer.
// Main thread only, like the rest of the IM library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImSenderRules {
    // Bare addresses allowed to send system and team notices. Nothing: the server domain only.
    std::optional<std::vector<std::string>> noticeSenders;
    // Bare addresses allowed to send arrive receipts. Nothing: the server domain only.
    std::optional<std::vector<std::string>> arriveReceiptSenders;
    // Host names of the group service. Nothing: "group." followed by the server domain.
    std::optional<std::vector<std::string>> groupServiceHosts;

    [[nodiscard]] static ImSenderRules& current();

    // `from` is a full or bare address; `domain` is the server domain learned at connect.
    // Addresses and hosts compare without regard to ASCII case, as the server folds them.
    [[nodiscard]] bool mayNotify(std::string_view from, std::string_view domain) const;
    [[nodiscard]] bool maySendArriveReceipt(std::string_view from, std::string_view domain) const;
    [[nodiscard]] bool isGroupService(std::string_view from, std::string_view domain) const;
    // An error answer for an own message: from the group service or an address of the domain.
    [[nodiscard]] bool maySendErrorEcho(std::string_view from, std::string_view domain) const;
};
