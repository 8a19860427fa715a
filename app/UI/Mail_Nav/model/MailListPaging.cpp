/*
 * Keeps a mailbox list's rows newest first and works out which server page to ask for next. Loads
 * append at the back or replace the rows, and noteLoaded() then records the oldest UID as the
 * cursor for cached pages. remove() and restore() adjust deleted_, which nextServerPage()
 * subtracts from the message count.
 */
#include "app/UI/Mail_Nav/model/MailListPaging.h"

#include <algorithm>
#include <iterator>

MailListPaging::PageRequest MailListPaging::firstPage(int messageCount)
{
    // For 25 messages this is start 15, count 10: sequence numbers 16 to 25.
    if (messageCount > kPageSize)
        return { messageCount - kPageSize, static_cast<std::uint64_t>(kPageSize) };
    return { 0, static_cast<std::uint64_t>(std::max(messageCount, 0)) };
}

void MailListPaging::setMessageCount(int messageCount)
{
    messageCount_ = messageCount;
    deleted_ = 0;
}

std::optional<MailListPaging::PageRequest> MailListPaging::nextServerPage() const
{
    // With 25 messages and 10 rows, 15 remain and the page is start 5, count 10; with 20 rows, 5
    // remain and the last page is start 0, count 5. Removing a shown row lowers n and the row
    // count alike, so the remainder does not shift.
    const long long n = static_cast<long long>(messageCount_.value_or(0)) - deleted_;
    const long long remaining = n - static_cast<long long>(rows_.size());
    // Nothing older is left, or the rows outnumber the count (cached rows added offline, no
    // folder information): asking the server would only repeat the oldest messages.
    if (remaining <= 0)
        return std::nullopt;
    if (remaining <= kPageSize)
        return PageRequest { 0, static_cast<std::uint64_t>(remaining) };
    return PageRequest { remaining - kPageSize, static_cast<std::uint64_t>(kPageSize) };
}

std::optional<std::size_t> MailListPaging::indexOf(std::uint32_t uid) const
{
    auto it = std::find_if(
        rows_.begin(), rows_.end(), [uid](const mail::ImapMessage& m) { return m.uid == uid; });
    if (it == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(std::distance(rows_.begin(), it));
}

std::size_t MailListPaging::appendServerPage(const std::vector<mail::ImapMessage>& ascending)
{
    std::size_t added = 0;
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        if (indexOf(it->uid))
            continue;
        rows_.push_back(*it);
        ++added;
    }
    // A page made up of duplicates leaves the cursor where it was.
    if (added > 0)
        noteLoaded();
    return added;
}

bool MailListPaging::replaceWithSync(const std::vector<mail::ImapMessage>& ascending)
{
    if (ascending.empty())
        return false;
    rows_.assign(ascending.rbegin(), ascending.rend());
    noteLoaded();
    return true;
}

std::size_t MailListPaging::appendCachedPage(const std::vector<mail::ImapMessage>& newestFirst)
{
    std::size_t added = 0;
    for (const mail::ImapMessage& m : newestFirst) {
        if (indexOf(m.uid))
            continue;
        rows_.push_back(m);
        ++added;
    }
    if (added > 0)
        noteLoaded();
    return added;
}

void MailListPaging::clear()
{
    rows_.clear();
    currentMinUid_ = 0;
}

std::optional<std::size_t> MailListPaging::remove(std::uint32_t uid)
{
    std::optional<std::size_t> at = indexOf(uid);
    if (!at)
        return std::nullopt;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*at));
    ++deleted_;
    return at;
}

std::optional<std::size_t> MailListPaging::restore(const mail::ImapMessage& message)
{
    if (indexOf(message.uid))
        return std::nullopt;
    // The first row with a lower UID marks the place: with rows 9, 7, 4, UID 6 goes in at index 2.
    // When no row is lower, it goes to the end.
    auto it = std::find_if(rows_.begin(), rows_.end(),
        [&message](const mail::ImapMessage& m) { return m.uid < message.uid; });
    it = rows_.insert(it, message);
    // setMessageCount() may have reset the counter since the removal, so it is kept from going
    // below zero.
    if (deleted_ > 0)
        --deleted_;
    return static_cast<std::size_t>(std::distance(rows_.begin(), it));
}

void MailListPaging::noteLoaded()
{
    if (!rows_.empty())
        currentMinUid_ = rows_.back().uid;
}
