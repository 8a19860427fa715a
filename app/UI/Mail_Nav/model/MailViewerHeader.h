// The texts of the viewer's header: names of addresses ("我" for the account's own mailbox,
// else a colleague's name, else the display name, else the mailbox), the subject, the one-line
// summary of the short form, the date, and the token tags that tell which address a tapped
// token stands for. Pure functions; the contact look-up is passed in.
#pragma once

#include "app/UI/Mail_Nav/model/MailRowText.h"

#include "platform/mail/MessageHeader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mailheader {

inline constexpr const char* kNoSubject = "无主题";

// Token tags: the sender, then "to" and copies by index (low 8 bits).
inline constexpr long kSenderTag = 256;
inline constexpr long kToTagBase = 512;
inline constexpr long kCcTagBase = 768;

// The row's rules: "我" for the account's own address in any letter case, else the colleague's
// name, else the display name, else the mailbox.
using mailrow::ContactName;
using mailrow::contactsStoreNames;
using mailrow::isOwnAddress;
[[nodiscard]] std::string nameOf(
    const mail::Address& address, std::string_view account, const ContactName& contactName);
[[nodiscard]] std::string subjectText(std::string_view subject);
// "我 发至 " or "<sender> 发至 ", then each "to" name with a blank, joined by "、".
[[nodiscard]] std::string summaryText(
    const mail::MessageHeader& header, std::string_view account, const ContactName& contactName);
// "yyyy-MM-dd HH:mm" in the local time zone.
[[nodiscard]] std::string dateText(std::int64_t secondsSince1970);
// The address a token tag stands for; nullopt for a tag outside 256…1279 or past the list.
[[nodiscard]] std::optional<mail::Address> addressForTag(
    const mail::MessageHeader& header, long tag);

}  // namespace mailheader
