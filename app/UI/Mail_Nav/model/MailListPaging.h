// The rows of one mailbox list and the page arithmetic over them. The server pages by sequence
// number from the folder's message count N (EXISTS of the last folder information) and the
// rows shown L: the first page is the newest ten, each further one the ten below the oldest
// shown. A row deleted here (or reported deleted by another screen) is gone from the server's
// numbering too once expunged, so it lowers N by one until fresh folder information arrives;
// a page never adds a UID already shown. Plain state, no engine calls; main thread.
#pragma once

#include "platform/mail/ImapMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class MailListPaging {
public:
    static constexpr int kPageSize = 10;

    // Sequence numbers start + 1 .. start + count, as the engine's loadMessage() takes them.
    struct PageRequest {
        std::int64_t start = 0;
        std::uint64_t count = 0;
        bool operator==(const PageRequest&) const = default;
    };

    // The newest page of a folder of `messageCount` messages (start 0, count N for N <= 10).
    [[nodiscard]] static PageRequest firstPage(int messageCount);

    // Folder information ---------------------------------------------------------------------
    // Takes a fresh message count; deletions counted so far are in it already.
    void setMessageCount(int messageCount);
    [[nodiscard]] std::optional<int> messageCount() const { return messageCount_; }
    // The server's next page below the rows shown; nullopt when none is left ("没有更多邮件了"),
    // also when no folder information arrived or the rows outnumber the count.
    [[nodiscard]] std::optional<PageRequest> nextServerPage() const;

    // Rows ---------------------------------------------------------------------------------
    [[nodiscard]] const std::vector<mail::ImapMessage>& rows() const { return rows_; }
    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] std::optional<std::size_t> indexOf(std::uint32_t uid) const;
    // Appends a server page given in ascending order, newest first, skipping shown UIDs.
    // Returns how many rows it added.
    std::size_t appendServerPage(const std::vector<mail::ImapMessage>& ascending);
    // Replaces every row by a sync answer (ascending order) when it holds any message; false
    // (rows kept) when it is empty.
    bool replaceWithSync(const std::vector<mail::ImapMessage>& ascending);
    // Appends cached headers given highest UID first, skipping shown UIDs; returns how many.
    std::size_t appendCachedPage(const std::vector<mail::ImapMessage>& newestFirst);
    // Drops every row (the folder's UIDVALIDITY changed); the count stays until the next one.
    void clear();
    // Removes the row of `uid` and counts it as deleted; its former index, or nullopt.
    std::optional<std::size_t> remove(std::uint32_t uid);
    // Puts a row back whose deletion failed, in UID order (highest first); its new index.
    // Nothing (nullopt) when that UID is shown already.
    std::optional<std::size_t> restore(const mail::ImapMessage& message);

    // Where the next cached page starts: the UID of the oldest row after the last load that
    // added rows (not moved by deletions, so a deleted row still in the cache is not read
    // again); 0 before.
    [[nodiscard]] std::uint32_t currentMinUid() const { return currentMinUid_; }
    // How many rows left by deletion since the last folder information.
    [[nodiscard]] int deletedCount() const { return deleted_; }

private:
    void noteLoaded();

    std::vector<mail::ImapMessage> rows_;
    std::optional<int> messageCount_;
    int deleted_ = 0;
    std::uint32_t currentMinUid_ = 0;
};
