// The cloud history screen without its views: one conversation's server history, fetched a
// page of 20 at a time through the IM library's message facade, going back in time from the
// oldest message shown, and kept in memory, oldest first, for the screen's life. Nothing is
// written to the conversation store: deleting takes a row off this list only, and the
// conversation, its stored messages and its files stay as they are.
//
// Main thread only. A page request completes once, on the main queue; only one runs at a time,
// and a pager that is gone by then ignores the answer.
#pragma once

#include "app/UI/chat/model/JTChatRulesRows.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HistoryMessageRequestModel;
class JTContacter;
class JTSessionInfo;
class MessageModel;

class HistoryPager : public std::enable_shared_from_this<HistoryPager> {
public:
    using MessagePtr = std::shared_ptr<MessageModel>;
    // Sends one page request; standard() is JTIM_SDK_Manager::requestHistoryMessage.
    using Request = std::function<void(std::shared_ptr<HistoryMessageRequestModel>,
        JTIM_SDK_Manager::MessagesBlock, JTIM_SDK_Manager::ErrorBlock)>;
    // How a page ended: `added` rows went in at the front (0 for an empty page); `failed` when
    // the request or its answer failed, with the facade's code.
    struct Outcome {
        std::size_t added = 0;
        bool failed = false;
        std::int32_t code = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    static constexpr std::int32_t kPageSize = 20;
    // Older than this many whole days, a pull ends its animation at once (loading goes on).
    static constexpr std::int64_t kRangeDays = 30;

    [[nodiscard]] static Request standardRequest();
    // `session` is the stored conversation; the pager works on a copy without messages, unread
    // count 0 and message index 0. `ownName` is the user's IM name (user id "_" corp id).
    [[nodiscard]] static std::shared_ptr<HistoryPager> create(
        const JTSessionInfo& session, std::string ownName, Request request = standardRequest());
    HistoryPager(const HistoryPager&) = delete;
    HistoryPager& operator=(const HistoryPager&) = delete;

    // Asks for the page before the oldest message held (the newest page when none is held).
    // False, and `done` is not called, while a page is on its way.
    bool loadHistory(Done done);
    [[nodiscard]] bool isLoading() const { return loading_; }

    // The rows a page adds, oldest first: group-change notices (with a hint) are dropped; in a
    // group the user's own messages get `from` = the user's IM name and every other one `to`.
    [[nodiscard]] static std::vector<MessagePtr> keptOfPage(
        const std::vector<MessagePtr>& newestFirst, bool isGroup, const std::string& ownName);

    // Whether the oldest message held is more than kRangeDays whole days (since 1970) before
    // `nowSeconds`.
    [[nodiscard]] bool isOutOfRange(double nowSeconds) const;

    // Takes `message` (by id) off the list; its row, or nothing when it is not held.
    std::optional<std::size_t> remove(const MessagePtr& message);

    // Posts the forwarding notification of the message's kind for `contacts`, as a chat does
    // (postChatForward). False when nothing was posted (another kind, no contacts, no such
    // file).
    bool forward(
        const MessagePtr& message, const std::vector<std::shared_ptr<JTContacter>>& contacts) const;
    // The conversation folder joined with `name`; nothing for a name that is not one plain
    // path component (peers write these names).
    [[nodiscard]] std::optional<std::filesystem::path> fileInFolder(std::string_view name) const;

    // Rows ----
    [[nodiscard]] const std::vector<MessagePtr>& messages() const { return messages_; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& session() const { return session_; }
    [[nodiscard]] bool isGroup() const { return isGroup_; }
    [[nodiscard]] bool showsTimeStampAt(std::size_t row) const;
    // The chat's row height; a cloud-file row is 100 points times the layout scale (plus the
    // time row). 0 past the end.
    [[nodiscard]] double heightForRow(std::size_t row, const JTChatRules::RowContext& context);

private:
    struct Passkey { };

public:
    HistoryPager(
        Passkey, std::shared_ptr<JTSessionInfo> copy, std::string ownName, Request request);

private:
    void pageArrived(std::vector<MessagePtr> page, const Done& done);

    std::shared_ptr<JTSessionInfo> session_;
    std::string ownName_;
    Request request_;
    std::vector<MessagePtr> messages_;
    JTChatRules::RowHeightCache heights_;
    bool isGroup_ = false;
    bool loading_ = false;
};
