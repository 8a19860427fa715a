/*
 * Builds the strings of the viewer's header and resolves a tapped token's tag back to its address.
 * Names follow the mailbox rows because nameOf() forwards to mailrow::addressName(), and
 * summaryText() uses it for sender and recipients alike. addressForTag() must be given the header
 * the tags were made from, as a tag holds nothing but a list and an index.
 */
#include "app/UI/Mail_Nav/model/MailViewerHeader.h"

#include <cctype>
#include <ctime>
#include <memory>

namespace mailheader {

std::string nameOf(
    const mail::Address& address, std::string_view account, const ContactName& contactName)
{
    return mailrow::addressName(address, account, contactName);
}

std::string subjectText(std::string_view subject)
{
    return subject.empty() ? std::string(kNoSubject) : std::string(subject);
}

std::string summaryText(
    const mail::MessageHeader& header, std::string_view account, const ContactName& contactName)
{
    std::string text;
    if (header.from)
        text = nameOf(*header.from, account, contactName);
    // Added even without a sender. Sender A with recipients B and C gives "A 发至 B 、C ".
    text += " 发至 ";
    for (std::size_t i = 0; i < header.to.size(); ++i) {
        if (i > 0)
            text += "、";
        text += nameOf(header.to[i], account, contactName);
        text += ' ';
    }
    return text;
}

std::string dateText(std::int64_t secondsSince1970)
{
    std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local {};
    // A time that cannot be converted gives an empty text.
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::optional<mail::Address> addressForTag(const mail::MessageHeader& header, long tag)
{
    if (tag < 256 || tag >= 1280)
        return std::nullopt;
    // Tag 770 is list 3, index 2: the third copy. Eight bits hold indexes up to 255, since 512 +
    // 256 would already be the first copy's tag.
    const long list = tag >> 8;
    const auto index = static_cast<std::size_t>(tag & 0xFF);
    switch (list) {
    case 1:
        // The index is ignored here, so 256 to 511 all mean the sender, or nullopt when the
        // message has none.
        return header.from;
    case 2:
        return index < header.to.size() ? std::optional(header.to[index]) : std::nullopt;
    case 3:
        return index < header.cc.size() ? std::optional(header.cc[index]) : std::nullopt;
    default:
        // Blind copies are never shown, so no token stands for one.
        return std::nullopt;
    }
}

}  // namespace mailheader
