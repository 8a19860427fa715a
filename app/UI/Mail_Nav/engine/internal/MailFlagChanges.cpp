// The changes of each folder in the order made, and the marks of its pages under way; one
// counter orders page starts, changes and confirmations.
#include "app/UI/Mail_Nav/engine/internal/MailFlagChanges.h"

#include <algorithm>

namespace mailflags {

int applied(int current, mail::StoreFlagsKind kind, int flags)
{
    switch (kind) {
    case mail::StoreFlagsKind::Add:
        return current | flags;
    case mail::StoreFlagsKind::Remove:
        // Clears just the given bits: 5 with 1 removed is 4, and a bit that was not set stays
        // clear.
        return current & ~flags;
    case mail::StoreFlagsKind::Set:
        return flags;
    }
    return current;
}

std::uint64_t MailFlagChanges::pageStarted(const Key& key)
{
    // Raised before use, so marks start at 1 and no two events share a number; the strict
    // comparisons below rely on that.
    const std::uint64_t mark = ++clock_;
    folders_[key].pages.insert(mark);
    return mark;
}

void MailFlagChanges::pageEnded(
    const Key& key, std::uint64_t mark, std::vector<mail::ImapMessage>* messages)
{
    auto it = folders_.find(key);
    if (it == folders_.end())
        return;
    Folder& folder = it->second;
    // The mark may be gone already, after pagesCancelled(); the messages still take the changes
    // kept.
    if (auto page = folder.pages.find(mark); page != folder.pages.end())
        folder.pages.erase(page);
    if (messages) {
        // Laid on in the order made, so a flag added and then removed ends up removed. Say a page
        // starts at 1, a change is made at 2 and confirmed at 3: 3 is not below 1, so the page
        // takes the change, while a page started at 4 skips it.
        for (const Change& change : folder.changes) {
            // Confirmed before the page started: the server's answer carries it.
            if (change.confirmedAt && *change.confirmedAt < mark)
                continue;
            for (mail::ImapMessage& m : *messages) {
                // A UID names a message only within one UIDVALIDITY, so both must agree; 0 on
                // either side counts as unknown, and the UID alone decides.
                if (m.uid == change.uid
                    && (change.uidValidity == 0 || m.uidValidity == 0
                        || m.uidValidity == change.uidValidity))
                    m.flags = applied(m.flags, change.kind, change.flags);
            }
        }
    }
    // Only after the messages are patched: this page may be the last that needed a change, and
    // pruning may erase the folder entry that `folder` refers to.
    prune(key);
}

std::uint64_t MailFlagChanges::changed(
    const Key& key, const mail::ImapMessage& message, mail::StoreFlagsKind kind, int flags)
{
    Change change;
    change.id = ++clock_;
    change.uid = message.uid;
    change.uidValidity = message.uidValidity;
    change.kind = kind;
    change.flags = flags;
    folders_[key].changes.push_back(change);
    return change.id;
}

void MailFlagChanges::confirmed(const Key& key, std::uint64_t id)
{
    auto it = folders_.find(key);
    if (it == folders_.end())
        return;
    for (Change& change : it->second.changes) {
        // Taken from the same counter, so it is higher than the mark of every page started so far.
        if (change.id == id)
            change.confirmedAt = ++clock_;
    }
    prune(key);
}

void MailFlagChanges::refused(const Key& key, std::uint64_t id)
{
    auto it = folders_.find(key);
    if (it == folders_.end())
        return;
    // Dropped at once, whatever pages are under way, unlike a confirmed change, which may have to
    // wait for them.
    std::erase_if(it->second.changes, [id](const Change& c) { return c.id == id; });
    prune(key);
}

void MailFlagChanges::pagesCancelled(const std::string& userName)
{
    // Keys are gathered first because prune() may erase a map entry, which would break the loop
    // over folders_.
    std::vector<Key> keys;
    for (auto& [key, folder] : folders_) {
        if (key.first == userName) {
            folder.pages.clear();
            keys.push_back(key);
        }
    }
    for (const Key& key : keys)
        prune(key);
}

std::size_t MailFlagChanges::keptCount(const Key& key) const
{
    auto it = folders_.find(key);
    return it == folders_.end() ? 0 : it->second.changes.size();
}

// With pages 4 and 9 under way, a change confirmed at 3 goes and one confirmed at 6 stays until
// page 4 ends. With no page left the bound is the highest number, so all confirmed changes go;
// unconfirmed ones stay in either case.
void MailFlagChanges::prune(const Key& key)
{
    auto it = folders_.find(key);
    if (it == folders_.end())
        return;
    Folder& folder = it->second;
    // A confirmed change goes once every page under way started after its confirmation.
    const std::uint64_t oldestPage = folder.pages.empty() ? UINT64_MAX : *folder.pages.begin();
    std::erase_if(folder.changes,
        [&](const Change& c) { return c.confirmedAt && *c.confirmedAt < oldestPage; });
    if (folder.pages.empty() && folder.changes.empty())
        folders_.erase(it);
}

}  // namespace mailflags
