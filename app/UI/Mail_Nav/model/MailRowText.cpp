/*
 * Turns folders, messages and addresses into the strings, flags and positions a mailbox row shows.
 * Folder rules come in two kinds: some take the displayed title made by folderTitle(), while
 * namesRecipients() takes the raw server path. nameLine() uses that path to choose between sender
 * and recipients, and sends each address through addressName(), which asks the ContactName passed
 * in. contactsStoreNames() supplies such a look-up, backed by a memo shared by all its callers;
 * the other functions keep no changing state.
 */
#include "app/UI/Mail_Nav/model/MailRowText.h"

#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <utility>

namespace mailrow {

namespace {

constexpr std::string_view kDraftsTitle = "草稿箱";
// "草稿箱" and "已发送" in modified UTF-7, as servers name them.
constexpr std::array<std::string_view, 4> kRecipientFolders
    = { "&g0l6P3ux-", "&XfJT0ZAB-", "Drafts", "Sent Messages" };

// Sizes are compared first because std::equal would otherwise read past a shorter b. The casts
// matter as well: std::tolower is undefined for a negative char, which UTF-8 bytes can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string folderTitle(const mail::ImapFolder& folder)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 5> kTitles { {
        { "INBOX", "收件箱" },
        { "Sent Messages", "发件箱" },
        { "Drafts", "草稿箱" },
        { "Deleted Messages", "已删除" },
        { "Junk", "垃圾箱" },
    } };
    // The path without the namespace is preferred, so that a prefixed folder can still match the
    // table below; the full path is the fallback.
    const std::string& name
        = folder.pathWithDefaultNamespace.empty() ? folder.path : folder.pathWithDefaultNamespace;
    // The match is exact, letter case included. Other names are decoded, so "&g0l6P3ux-" comes out
    // as "草稿箱" and counts as a drafts title too.
    for (const auto& [english, chinese] : kTitles) {
        if (name == english)
            return std::string(chinese);
    }
    return mail::decodeModifiedUtf7(name);
}

bool isDraftsTitle(std::string_view title)
{
    return title == kDraftsTitle;
}

bool isDraftsFolder(const mail::ImapFolder& folder)
{
    // The flag covers a drafts folder with an unfamiliar name, the title covers a server that
    // sends no flag.
    return (folder.flags & mail::FolderFlagDrafts) || isDraftsTitle(folderTitle(folder));
}

bool deletesForGood(std::string_view title)
{
    // Compares displayed titles, so a raw name such as "Deleted Messages" must go through
    // folderTitle() first.
    return title == "已删除" || title == "垃圾箱" || title == kDraftsTitle;
}

bool namesRecipients(std::string_view folderPath)
{
    // Compares the raw path exactly; a decoded title such as "草稿箱" does not match.
    return std::find(kRecipientFolders.begin(), kRecipientFolders.end(), folderPath)
        != kRecipientFolders.end();
}

ContactName contactsStoreNames()
{
    // One memo for every screen: a row's name is asked again on each scroll, and the viewer
    // asks the names its list row already found. It holds one user and corp's names.
    static std::uint64_t stamp = ~std::uint64_t { 0 };
    // User and corp id joined by "/", naming whose contacts the memo holds; empty when nobody is
    // signed in.
    static std::string pair;
    static std::map<std::string, std::optional<std::string>> names;
    return [](const std::string& mailbox) -> std::optional<std::string> {
        // Both keys are read again on every look-up, so a ContactName kept by a screen stays
        // correct after a contacts change or a switch of user or corp.
        const std::uint64_t now = JTContactsDatabase::changeCount();
        auto user = JTCurrentUserProvider::current();
        std::string current = user ? user->userID() + "/" + user->corpID() : std::string();
        if (now != stamp || current != pair) {
            names.clear();
            stamp = now;
            pair = std::move(current);
        }
        // A stored nullopt is a hit too, which spares unknown senders a database query on every
        // scroll.
        if (auto it = names.find(mailbox); it != names.end())
            return it->second;
        std::optional<std::string> name;
        if (auto store = JTContactsDatabase::create()) {
            if (auto person = store->getLocalContacterWithEmail(mailbox);
                person && !person->name.empty())
                name = person->name;
        }
        // Bounded: a long scroll through strangers' mail must not grow it without end.
        if (names.size() >= 512)
            names.clear();
        names.emplace(mailbox, name);
        return name;
    };
}

bool isOwnAddress(std::string_view mailbox, std::string_view userName)
{
    // Without the empty check, an address lacking a mailbox would count as the user's own whenever
    // userName is empty.
    return !mailbox.empty() && equalsIgnoringCase(mailbox, userName);
}

std::string addressName(
    const mail::Address& address, std::string_view userName, const ContactName& contactName)
{
    if (isOwnAddress(address.mailbox, userName))
        return "我";
    if (!address.mailbox.empty() && contactName) {
        // An empty name from the look-up counts as not found and falls through to the display
        // name.
        if (std::optional<std::string> name = contactName(address.mailbox); name && !name->empty())
            return *name;
    }
    return address.displayName.empty() ? address.mailbox : address.displayName;
}

std::string nameLine(const mail::ImapMessage& message, std::string_view folderPath,
    std::string_view userName, const ContactName& contactName)
{
    const mail::MessageHeader& header = message.header;
    if (!namesRecipients(folderPath)) {
        if (!header.from)
            return {};
        return addressName(*header.from, userName, contactName);
    }
    std::string line;
    for (std::size_t i = 0; i < header.to.size(); ++i) {
        const mail::Address& to = header.to[i];
        std::string written;
        // A mailbox containing "Undisclosed" is a server's placeholder rather than a person, so
        // its display name and mailbox are not written. It still gets a name if it is the user's
        // own address or the look-up knows it.
        if (to.mailbox.find("Undisclosed") == std::string::npos
            || isOwnAddress(to.mailbox, userName))
            written = addressName(to, userName, contactName);
        else if (contactName && !to.mailbox.empty()) {
            if (std::optional<std::string> name = contactName(to.mailbox))
                written = *name;
        }
        if (written.empty())
            continue;
        line += written;
        if (i + 1 < header.to.size())
            line += "、";
    }
    // Reached with an empty line when there are no recipients or every one was skipped.
    return line.empty() ? std::string("(无收件人)") : line;
}

std::string subjectLine(const mail::ImapMessage& message)
{
    return message.header.subject.empty() ? std::string("无主题") : message.header.subject;
}

std::string dateText(std::int64_t secondsSince1970, std::string_view timeZone)
{
    return foundation::formatDate(
        foundation::Date { static_cast<double>(secondsSince1970) }, "MM-dd HH:mm", timeZone);
}

Marks marksFor(const mail::ImapMessage& message)
{
    Marks marks;
    // Unread is the absence of the Seen flag; the other flag marks follow their bits directly.
    marks.unread = !(message.flags & mail::MessageFlagSeen);
    marks.answered = (message.flags & mail::MessageFlagAnswered) != 0;
    marks.forwarded = (message.flags & mail::MessageFlagForwarded) != 0;
    marks.flagged = (message.flags & mail::MessageFlagFlagged) != 0;
    marks.attachment = !message.attachments().empty();
    return marks;
}

RightItems placeRightItems(
    double screenWidth, double dateWidth, std::optional<double> attachmentWidth, double scaleFactor)
{
    RightItems items;
    // With a width of 320, a date of 60, an attachment mark of 12 and scale 1: dateX is 255,
    // attachmentX 255 - 17 = 238 and flaggedX 238 - 22 - 2 = 214. Without the attachment, flaggedX
    // is 255 - 24 = 231.
    double x = screenWidth - 5 - dateWidth;
    items.dateX = x;
    if (attachmentWidth) {
        x -= *attachmentWidth + 5;
        items.attachmentX = x;
    }
    items.flaggedX = x - 22 * scaleFactor - 2;
    return items;
}

}  // namespace mailrow
