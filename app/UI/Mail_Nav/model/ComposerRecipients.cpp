/*
 * Holds the three recipient rows and the two-step deletion of a row's last token. Typed text and
 * picked people are trimmed and checked, then pass through addAddress, which refuses a mailbox the
 * row already holds and drops the row's pending selection; a suggestion goes straight to
 * addAddress. Duplicates are looked for within one row only, so a mailbox may stand in To and Cc
 * at once. A tag packs row and position into one int, and addressForTag unpacks it.
 */
#include "app/UI/Mail_Nav/model/ComposerRecipients.h"

#include "app/UI/Mail_Nav/model/MailAddressCheck.h"

#include <algorithm>
#include <utility>

namespace mailcompose {

// Takes the lists as they are, with neither the address check nor the search for duplicates.
ComposerRecipients::ComposerRecipients(
    std::vector<mail::Address> to, std::vector<mail::Address> cc, std::vector<mail::Address> bcc)
{
    rows_[0].addresses = std::move(to);
    rows_[1].addresses = std::move(cc);
    rows_[2].addresses = std::move(bcc);
}

bool ComposerRecipients::isEmpty() const
{
    return std::all_of(
        rows_.begin(), rows_.end(), [](const Row& r) { return r.addresses.empty(); });
}

ReturnResult ComposerRecipients::commitText(RecipientRow row, std::string_view text)
{
    std::string mailbox = trimmedAddress(text);
    if (!isValidMailAddress(mailbox))
        return ReturnResult::Invalid;
    return addAddress(row, mail::Address { "", std::move(mailbox) }) ? ReturnResult::Added
                                                                     : ReturnResult::AlreadyThere;
}

bool ComposerRecipients::addAddress(RecipientRow row, mail::Address address)
{
    Row& r = rows_[index(row)];
    for (const mail::Address& a : r.addresses) {
        if (sameMailbox(a.mailbox, address.mailbox))
            return false;
    }
    r.addresses.push_back(std::move(address));
    // A token chosen for deletion is the row's last; a new last one must be chosen afresh.
    r.selected.reset();
    r.highlighted = false;
    return true;
}

PickResult ComposerRecipients::addPicked(RecipientRow row, const std::vector<PickedPerson>& people)
{
    PickResult result;
    for (const PickedPerson& person : people) {
        std::string mailbox = trimmedAddress(person.email);
        if (!isValidMailAddress(mailbox)) {
            result.withoutAddress.push_back(person.name);
            continue;
        }
        // Of two people with the same address only the first is added; the second is neither
        // counted nor listed in withoutAddress.
        if (addAddress(row, mail::Address { person.name, std::move(mailbox) }))
            ++result.added;
    }
    return result;
}

BackspaceResult ComposerRecipients::backspaceInEmptyField(RecipientRow row)
{
    Row& r = rows_[index(row)];
    if (r.addresses.empty())
        return BackspaceResult::Nothing;
    if (!r.selected) {
        r.selected = r.addresses.size() - 1;
        r.highlighted = true;
        return BackspaceResult::Selected;
    }
    // A selection can only be the last index, because adding or removing an address clears it, so
    // pop_back removes the chosen token.
    r.addresses.pop_back();
    r.selected.reset();
    r.highlighted = false;
    return BackspaceResult::Removed;
}

void ComposerRecipients::textChanged()
{
    for (Row& r : rows_) {
        r.selected.reset();
        r.highlighted = false;
    }
}

void ComposerRecipients::fieldEndedEditing(RecipientRow row)
{
    rows_[index(row)].highlighted = false;
}

bool ComposerRecipients::isHighlighted(RecipientRow row, std::size_t token) const
{
    const Row& r = rows_[index(row)];
    return r.highlighted && r.selected == token;
}

int ComposerRecipients::tagFor(RecipientRow row, std::size_t token)
{
    // The row fills the bits above the low 8 and the position the low 8: token 5 of Cc gives (1 +
    // 2) * 256 + 5 = 773.
    return static_cast<int>(((index(row) + 2) << 8) | (token & 0xff));
}

std::optional<mail::Address> ComposerRecipients::addressForTag(int tag) const
{
    // 512 is 2 << 8 and 1280 is 5 << 8, so a tag that passes yields a row index from 0 to 2. 773
    // leads back to row 1, token 5.
    if (tag < 512 || tag >= 1280)
        return std::nullopt;
    const Row& r = rows_[static_cast<std::size_t>((tag >> 8) - 2)];
    auto token = static_cast<std::size_t>(tag & 0xff);
    if (token >= r.addresses.size())
        return std::nullopt;
    return r.addresses[token];
}

std::string tokenTitle(const mail::Address& address, std::string_view userName,
    const std::function<std::string(const std::string& mailbox)>& contactName)
{
    if (sameMailbox(address.mailbox, userName))
        return "我";
    // Calling an empty std::function throws, hence the test.
    if (contactName) {
        std::string name = contactName(address.mailbox);
        if (!name.empty())
            return name;
    }
    return address.displayName.empty() ? address.mailbox : address.displayName;
}

bool isUndisclosed(const mail::Address& address)
{
    // Looks for the word anywhere in the mailbox, in this letter case; the display name is not
    // read.
    return address.mailbox.find("Undisclosed") != std::string::npos;
}

}  // namespace mailcompose
