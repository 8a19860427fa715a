// Address parsing for From, To, Cc and the like: one pass over the field value that tracks
// quotes, comments (any depth, counted, never recursed) and angle brackets.
#include "platform/mail/Address.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/HeaderWriter.h"

#include <algorithm>

namespace mail {

namespace {

using internal::collapseSpaces;
using internal::decodeHeaderText;

bool needsQuoting(std::string_view name)
{
    return name.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string withoutSpaces(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), isSpace), text.end());
    return text;
}

// Words of a mailbox written without angle brackets. Blanks around "." and "@" are the old
// syntax's and join ("john . smith @ host"); other blanks part words, so that two addresses
// written side by side ("a@x.test b@y.test") never run together into one that is neither.
std::vector<std::string> bareWords(const std::vector<std::string>& pieces)
{
    std::vector<std::string> words;
    for (const std::string& piece : pieces) {
        bool joins = !words.empty()
            && (words.back().ends_with('.') || words.back().ends_with('@') || piece.starts_with('.')
                || piece.starts_with('@'));
        if (joins)
            words.back() += piece;
        else
            words.push_back(piece);
    }
    return words;
}

// The addresses of one list item (one, or none; several when an invalid item names several
// mailboxes without brackets). `charset` reads raw 8-bit names.
void parseMailbox(std::string_view text, std::string_view charset, std::vector<Address>& out)
{
    std::string phrase;
    phrase.reserve(text.size());
    std::vector<std::string> pieces;  // the phrase cut at blanks outside quotes
    bool pieceOpen = false;
    std::string angle;
    std::string comment;
    bool firstCommentDone = false;
    bool sawAngle = false;
    bool inAngle = false;
    bool inQuote = false;
    std::size_t depth = 0;
    auto addToPhrase = [&](char c) {
        phrase += c;
        if (!pieceOpen)
            pieces.emplace_back();
        pieceOpen = true;
        pieces.back() += c;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '\\' && i + 1 < text.size()) {
                c = text[++i];
            } else if (c == '"') {
                inQuote = false;
                continue;
            }
            if (inAngle)
                angle += c;
            else
                addToPhrase(c);
            continue;
        }
        if (depth > 0) {
            if (c == '\\' && i + 1 < text.size()) {
                if (!firstCommentDone)
                    comment += text[i + 1];
                ++i;
                continue;
            }
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) {
                    firstCommentDone = true;
                    continue;
                }
            }
            if (!firstCommentDone)
                comment += c;
            continue;
        }
        switch (c) {
        case '(':
            depth = 1;
            if (!firstCommentDone && !comment.empty())
                comment += ' ';
            break;
        case '"':
            inQuote = true;
            break;
        case '<':
            if (!sawAngle) {
                sawAngle = true;
                inAngle = true;
            }
            break;
        case '>':
            inAngle = false;
            break;
        default:
            if (inAngle) {
                angle += c;
            } else if (!sawAngle) {
                if (isSpace(c)) {
                    phrase += c;
                    pieceOpen = false;
                } else {
                    addToPhrase(c);
                }
            }
        }
    }
    auto displayName = [&](const std::string& raw) {
        return collapseSpaces(decodeHeaderText(collapseSpaces(raw), charset));
    };
    if (sawAngle) {
        std::string mailbox = angle;
        // An obsolete route ("@a,@b:user@host") goes.
        if (auto colon = mailbox.rfind(':'); colon != std::string::npos)
            mailbox.erase(0, colon + 1);
        mailbox = withoutSpaces(std::move(mailbox));
        if (!mailbox.empty())
            out.push_back({ displayName(phrase), internal::sanitizeUtf8(mailbox) });
        return;
    }
    std::vector<std::string> words = bareWords(pieces);
    std::size_t withAt = static_cast<std::size_t>(std::count_if(words.begin(), words.end(),
        [](const std::string& word) { return word.find('@') != std::string::npos; }));
    if (withAt == 0 || (words.size() == 1)) {
        // A lone word, or a local name without a host: the mailbox as written.
        std::string mailbox = withoutSpaces(phrase);
        if (!mailbox.empty())
            out.push_back({ displayName(comment), internal::sanitizeUtf8(mailbox) });
        return;
    }
    // Words without "@" name the address that follows them ("John Smith js@x.test"); words
    // after the last address name nothing.
    const std::size_t first = out.size();
    std::string pending;
    for (const std::string& word : words) {
        if (word.find('@') == std::string::npos) {
            pending += pending.empty() ? word : " " + word;
            continue;
        }
        out.push_back({ displayName(pending), internal::sanitizeUtf8(word) });
        pending.clear();
    }
    if (out.size() == first + 1 && out.back().displayName.empty())
        out.back().displayName = displayName(comment);
}

}  // namespace

std::string Address::rfc822String() const
{
    if (displayName.empty())
        return mailbox;
    // Printable ASCII that fits a line comes back unchanged and is written as it is.
    std::string name = internal::encodeHeaderWords(displayName);
    if (name == displayName && needsQuoting(displayName))
        name = quoted(displayName);
    return name + " <" + mailbox + ">";
}

std::string Address::nonEncodedRfc822String() const
{
    if (displayName.empty())
        return mailbox;
    return displayName + " <" + mailbox + ">";
}

std::optional<Address> Address::parse(std::string_view text, std::string_view charset)
{
    std::vector<Address> list = parseList(text, charset);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::vector<Address> Address::parseList(std::string_view text, std::string_view charset)
{
    std::vector<Address> result;
    std::size_t itemStart = 0;
    bool inQuote = false;
    bool inAngle = false;
    std::size_t depth = 0;
    auto finish = [&](std::size_t end) {
        if (end > itemStart)
            parseMailbox(text.substr(itemStart, end - itemStart), charset, result);
        itemStart = end + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuote = false;
            continue;
        }
        if (depth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        switch (c) {
        case '"':
            inQuote = true;
            break;
        case '(':
            depth = 1;
            break;
        case '<':
            inAngle = true;
            break;
        case '>':
            inAngle = false;
            break;
        case ',':
            if (!inAngle)
                finish(i);
            break;
        case ':':
            // A group's name is no address; its members follow.
            if (!inAngle)
                itemStart = i + 1;
            break;
        case ';':
            if (!inAngle)
                finish(i);
            break;
        default:
            break;
        }
    }
    finish(text.size());
    return result;
}

}  // namespace mail
