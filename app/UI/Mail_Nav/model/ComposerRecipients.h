// The composer's three recipient rows (To, Cc, Bcc) as the header's tokens show them: the
// addresses in order, and per row the token chosen for deletion by a first backspace. The
// header view rebuilds itself from this after every change. Main thread only (no locking).
#pragma once

#include "platform/mail/Address.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailcompose {

enum class RecipientRow { To = 0, Cc = 1, Bcc = 2 };
inline constexpr std::size_t kRecipientRowCount = 3;

// What Return in a recipient field did.
enum class ReturnResult {
    Invalid,  // not an address: the alert "地址输入有误", the text stays
    Added,  // appended; the field is emptied
    AlreadyThere,  // the row holds that mailbox; the field is emptied, the row unchanged
};

// What backspace in an empty recipient field did.
enum class BackspaceResult { Nothing, Selected, Removed };

// A person chosen in the contact picker: the name shown, the mail address on record.
struct PickedPerson {
    std::string name;
    std::string email;
};

// What adding picked people to a row did.
struct PickResult {
    std::size_t added = 0;  // new tokens at the row's end, in the picker's order
    std::vector<std::string> withoutAddress;  // names of people whose address is missing or bad
};

class ComposerRecipients {
public:
    ComposerRecipients() = default;
    ComposerRecipients(std::vector<mail::Address> to, std::vector<mail::Address> cc,
        std::vector<mail::Address> bcc);

    [[nodiscard]] const std::vector<mail::Address>& addresses(RecipientRow row) const
    {
        return rows_[index(row)].addresses;
    }
    [[nodiscard]] bool isEmpty() const;

    // Return in the row's field with `text`: trimmed, checked, appended unless the row holds the
    // same mailbox (letter case aside).
    ReturnResult commitText(RecipientRow row, std::string_view text);
    // A chosen suggestion: appended unless the row holds it; false when it was there.
    bool addAddress(RecipientRow row, mail::Address address);
    // People chosen in the contact picker: each one's address (trimmed, checked) appended under
    // the name, unless the row holds that mailbox already.
    PickResult addPicked(RecipientRow row, const std::vector<PickedPerson>& people);

    // Backspace in the row's empty field: the first press selects the row's last token, the
    // next removes that recipient.
    BackspaceResult backspaceInEmptyField(RecipientRow row);
    // Any other change in any text field clears the selection of every row.
    void textChanged();
    // The row's field lost the keyboard: its token is drawn plain again, yet stays chosen, so
    // the next backspace there removes it at once.
    void fieldEndedEditing(RecipientRow row);

    // The token chosen in the row, if any, and whether it is drawn highlighted.
    [[nodiscard]] std::optional<std::size_t> selectedToken(RecipientRow row) const
    {
        return rows_[index(row)].selected;
    }
    [[nodiscard]] bool isHighlighted(RecipientRow row, std::size_t token) const;

    // Token tags: (row << 8) | index, rows 2 (To), 3 (Cc), 4 (Bcc).
    [[nodiscard]] static int tagFor(RecipientRow row, std::size_t token);
    // The address a tag stands for; nullopt for tags outside the rows or past a row's end.
    [[nodiscard]] std::optional<mail::Address> addressForTag(int tag) const;

private:
    struct Row {
        std::vector<mail::Address> addresses;
        std::optional<std::size_t> selected;
        bool highlighted = false;
    };
    [[nodiscard]] static std::size_t index(RecipientRow row)
    {
        return static_cast<std::size_t>(row);
    }
    std::array<Row, kRecipientRowCount> rows_;
};

// What a token reads: "我" for the account's own mailbox (letter case aside), else the name of
// the colleague with that e-mail (`contactName`, may answer empty), else the display name, else
// the mailbox.
[[nodiscard]] std::string tokenTitle(const mail::Address& address, std::string_view userName,
    const std::function<std::string(const std::string& mailbox)>& contactName);

// Whether the header leaves the address out ("Undisclosed recipients" and the like).
[[nodiscard]] bool isUndisclosed(const mail::Address& address);

}  // namespace mailcompose
