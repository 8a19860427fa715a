// The texts and marks of a mailbox list and its rows, as pure functions: the folder's title and
// the behaviours it decides, the row's name line (sender, or recipients in the sent and draft
// folders), subject, date and the places of its right-hand marks.
#pragma once

#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailrow {

// Folders -----------------------------------------------------------------------------------
// The list's title: the folder's short path (decoded), with INBOX, Sent Messages, Drafts,
// Deleted Messages and Junk in Chinese.
[[nodiscard]] std::string folderTitle(const mail::ImapFolder& folder);
// A tap opens the composer on the draft, and saved drafts reload the list.
[[nodiscard]] bool isDraftsTitle(std::string_view title);
// The same for a folder: titled "草稿箱", or flagged \Drafts by the server under any name.
[[nodiscard]] bool isDraftsFolder(const mail::ImapFolder& folder);
// A swipe deletes for good instead of moving to the trash.
[[nodiscard]] bool deletesForGood(std::string_view title);
// Rows of these folders name the recipients instead of the sender.
[[nodiscard]] bool namesRecipients(std::string_view folderPath);

// Names -------------------------------------------------------------------------------------
// The mailbox is the account's own address (letter case aside).
[[nodiscard]] bool isOwnAddress(std::string_view mailbox, std::string_view userName);
// The corp address book's name for an address, or nullopt.
using ContactName = std::function<std::optional<std::string>(const std::string& mailbox)>;
// Names from the current corp's contacts store, remembered (found or not) for the whole app until
// the stores change. Main thread only.
[[nodiscard]] ContactName contactsStoreNames();
// One address as the row writes it: "我" for the account's own, else the colleague's name,
// else the display name, else the mailbox.
[[nodiscard]] std::string addressName(
    const mail::Address& address, std::string_view userName, const ContactName& contactName);
// The name line of `message` in the folder of `folderPath`.
[[nodiscard]] std::string nameLine(const mail::ImapMessage& message, std::string_view folderPath,
    std::string_view userName, const ContactName& contactName);
[[nodiscard]] std::string subjectLine(const mail::ImapMessage& message);
// "MM-dd HH:mm" in `timeZone` (empty: the current one), whatever the year.
[[nodiscard]] std::string dateText(std::int64_t secondsSince1970, std::string_view timeZone = {});

// Preview -----------------------------------------------------------------------------------
inline constexpr std::uint32_t kPlainTextPreviewBytes = 51200;
// Large messages are previewed from their text parts only, smaller ones from a full parse.
[[nodiscard]] inline bool previewsPlainText(std::uint32_t size)
{
    return size >= kPlainTextPreviewBytes;
}

// Marks -------------------------------------------------------------------------------------
struct Marks {
    bool unread = false;
    bool answered = false;
    bool forwarded = false;
    bool flagged = false;
    bool attachment = false;
    bool operator==(const Marks&) const = default;
};
[[nodiscard]] Marks marksFor(const mail::ImapMessage& message);

// The right-hand items of a row, placed right to left from the screen's edge: the date, the
// attachment mark 5 points left of it, the flagged mark left of the last placed item.
struct RightItems {
    double dateX = 0;
    std::optional<double> attachmentX;
    double flaggedX = 0;
};
[[nodiscard]] RightItems placeRightItems(double screenWidth, double dateWidth,
    std::optional<double> attachmentWidth, double scaleFactor);

}  // namespace mailrow
