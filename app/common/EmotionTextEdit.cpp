/*
 * Edits text around a caret, inserting a key or deleting what stands before the caret, and tells
 * whether a text holds an emoji. Text comes in and goes out as UTF-8, but the caret counts UTF-16
 * units, so both edits convert, work on units and convert back. The input is left alone: the
 * result carries the new text, the new caret and whether a whole key was removed.
 */
#include "app/common/EmotionTextEdit.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>

namespace emotiontext {

namespace {

bool isHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool isSingleUnitEmoji(char16_t u)
{
    return (u >= 0x2100 && u <= 0x27FF) || u == 0x2934 || u == 0x2935
        || (u >= 0x2B05 && u <= 0x2B07) || u == 0x2B1B || u == 0x2B1C || u == 0x2B50 || u == 0x2B55
        || u == 0x3030 || u == 0x303D || (u >= 0x3297 && u <= 0x3299) || u == 0x00A9 || u == 0x00AE;
}

bool isEmojiSequence(const std::u16string& s)
{
    if (s.empty())
        return false;
    char16_t u = s[0];
    // Tested before the length checks, so ☺ counts even when more units follow it in the sequence.
    if (u == 0x263A)
        return true;
    if (isHighSurrogate(u) && s.size() > 1 && isLowSurrogate(s[1])) {
        // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600, which is inside the range.
        char32_t code = ((char32_t(u) - 0xD800) << 10) + (char32_t(s[1]) - 0xDC00) + 0x10000;
        return code >= 0x1D000 && code <= 0x1F77F;
    }
    // Any other longer sequence counts only when its second unit is the combining keycap, as in
    // "1" followed by 20E3.
    if (s.size() > 1)
        return s[1] == 0x20E3;
    return isSingleUnitEmoji(u);
}

bool endsWith(const std::u16string& text, const std::u16string& tail)
{
    // The size test must come first, or the comparison would read past the start of a shorter
    // text.
    return tail.size() <= text.size() && std::equal(tail.rbegin(), tail.rend(), text.rbegin());
}

// The last two units are one character that is an emoji: "a☺" ends in an emoji, but only its
// last unit belongs to it.
bool lastTwoUnitsAreOneEmoji(const std::u16string& before)
{
    if (before.size() < 2)
        return false;
    std::string utf8 = foundation::utf16ToUtf8(before);
    foundation::TextRange last
        = foundation::rangeOfComposedCharacterSequenceAtIndex(utf8, before.size() - 1);
    // In "a😀" the last character starts at 1 and size - 2 is 1, so it passes.
    if (last.location > before.size() - 2)
        return false;
    return isEmojiSequence(before.substr(before.size() - 2));
}

}  // namespace

Edit insertKey(const std::string& text, std::size_t caret, const std::string& key)
{
    std::u16string units = foundation::utf8ToUtf16(text);
    std::u16string inserted = foundation::utf8ToUtf16(key);
    caret = std::min(caret, units.size());
    units.insert(caret, inserted);
    return { foundation::utf16ToUtf8(units), caret + inserted.size(), false };
}

std::optional<Edit> deleteBeforeCaret(
    const std::string& text, std::size_t caret, const std::vector<std::string>& keys)
{
    std::u16string units = foundation::utf8ToUtf16(text);
    caret = std::min(caret, units.size());
    std::u16string before = units.substr(0, caret);
    std::u16string after = units.substr(caret);
    if (before.empty())
        return std::nullopt;

    bool removedKey = false;
    if (lastTwoUnitsAreOneEmoji(before)) {
        before.resize(before.size() - 2);
    } else {
        bool done = false;
        // Only keys ending in "]" can match. The first match in list order wins: with the key
        // "[ok]", "hi[ok]" becomes "hi" with the caret at 2.
        if (before.back() == u']') {
            for (const auto& key : keys) {
                std::u16string k = foundation::utf8ToUtf16(key);
                // An empty key would match any text and end the search with nothing deleted.
                if (!k.empty() && endsWith(before, k)) {
                    before.resize(before.size() - k.size());
                    removedKey = true;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            // Half a surrogate pair cannot be kept in the text, so such a character goes whole.
            bool pair = before.size() > 1 && isLowSurrogate(before.back())
                && isHighSurrogate(before[before.size() - 2]);
            before.resize(before.size() - (pair ? 2 : 1));
        }
    }
    std::size_t newCaret = before.size();
    return Edit { foundation::utf16ToUtf8(before + after), newCaret, removedKey };
}

bool stringContainsEmoji(const std::string& text)
{
    std::size_t length = foundation::utf16Length(text);
    std::size_t index = 0;
    while (index < length) {
        foundation::TextRange range
            = foundation::rangeOfComposedCharacterSequenceAtIndex(text, index);
        // A range of length zero would never move the index on, and the loop would not end.
        if (range.length == 0)
            break;
        std::u16string sequence;
        for (std::size_t i = range.location; i < range.end(); ++i)
            sequence.push_back(foundation::characterAtIndex(text, i));
        if (isEmojiSequence(sequence))
            return true;
        index = range.end();
    }
    return false;
}

}  // namespace emotiontext
