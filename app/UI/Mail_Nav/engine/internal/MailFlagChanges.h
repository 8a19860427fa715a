// Flag changes of one engine that a header page may not carry yet. A page whose FETCH the
// server answered before a STORE of ours (it was on its way while the user replied, say) brings
// the flags as they were, and written over the cache and handed to the list it would take the
// change back until the next refresh. So every change is kept until the server has confirmed it
// and no page started before that confirmation is still under way, and each page lays the
// changes it may lack over what it brings. Counts order pages, changes and confirmations.
// Main thread only (the engine's).
#pragma once

#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mailflags {

// `current` with `flags` added, removed or set.
[[nodiscard]] int applied(int current, mail::StoreFlagsKind kind, int flags);

class MailFlagChanges {
public:
    using Key = std::pair<std::string, std::string>;  // account, folder path

    // A page of the folder starts; its mark, for pageEnded().
    [[nodiscard]] std::uint64_t pageStarted(const Key& key);
    // The page ended: `messages` (nullptr after a failure) take the changes the server may not
    // have made when it answered.
    void pageEnded(const Key& key, std::uint64_t mark, std::vector<mail::ImapMessage>* messages);
    // A change made here; its id for confirmed() or refused().
    [[nodiscard]] std::uint64_t changed(
        const Key& key, const mail::ImapMessage& message, mail::StoreFlagsKind kind, int flags);
    // The server made the change: pages started from now on carry it.
    void confirmed(const Key& key, std::uint64_t id);
    // The server refused it: it was taken back and is laid over no page.
    void refused(const Key& key, std::uint64_t id);
    // The account's reads were cancelled (its clients closed): its pages never end. Its
    // changes stay until the server answered them (writes always end).
    void pagesCancelled(const std::string& userName);

    // Tests: changes kept for the folder.
    [[nodiscard]] std::size_t keptCount(const Key& key) const;

private:
    struct Change {
        std::uint64_t id = 0;
        std::uint32_t uid = 0;
        std::uint32_t uidValidity = 0;
        mail::StoreFlagsKind kind = mail::StoreFlagsKind::Add;
        int flags = 0;
        std::optional<std::uint64_t> confirmedAt;
    };
    struct Folder {
        std::multiset<std::uint64_t> pages;  // marks of the pages under way
        std::vector<Change> changes;  // in the order made
    };
    void prune(const Key& key);

    std::map<Key, Folder> folders_;
    std::uint64_t clock_ = 0;
};

}  // namespace mailflags
