/*
 * Checks the text edits behind the emotion keyboard: inserting a key such as "[微笑]" at the caret,
 * deleting what lies before the caret, and recognising an emoji. The strings are UTF-8, but carets
 * count UTF-16 units, so 你 counts as one and 😀 as two. The edits work on plain values and return
 * the new text with its new caret, so no view is needed.
 */
#include "app/common/EmotionTextEdit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The order matters, because deletion takes the first key in the table that matches.
const std::vector<std::string> kKeys { "[微笑]", "[笑]", "[色]" };

// The new caret is the old one, limited to the text's length, plus the four units of the key. For
// "ab" with caret 9 that is 2 + 4 = 6.
TEST(EmotionTextEditTest, InsertPutsTheKeyAtTheCaretAndTheCaretAfterIt)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t caret;
        std::string expected;
        std::size_t expectedCaret;
    };
    for (const auto& c : std::vector<Case> {
             { "BetweenTwoCharacters", "你好", 1, "你[微笑]好", 5 },
             { "AtTheStart", "你好", 0, "[微笑]你好", 4 },
             { "AtTheEnd", "ab", 2, "ab[微笑]", 6 },
             { "EmptyText", "", 0, "[微笑]", 4 },
             { "CaretPastTheEndIsClamped", "ab", 9, "ab[微笑]", 6 },
             { "AfterAnEmojiOfTwoUnits", "😀x", 2, "😀[微笑]x", 6 },
         }) {
        SCOPED_TRACE(c.name);
        auto edit = emotiontext::insertKey(c.text, c.caret, "[微笑]");
        EXPECT_EQ(edit.text, c.expected);
        EXPECT_EQ(edit.caret, c.expectedCaret);
    }
}

// A table key that ends at the caret goes as a whole, and only this sets removedKey. Otherwise one
// visible character goes, however many units it takes: the keycap in "a1⃣" is two units, so the
// caret moves from 3 to 1. A bracket that closes no known key is an ordinary character, so "a[x]"
// loses one unit.
TEST(EmotionTextEditTest, DeleteRemovesWhatLiesJustBeforeTheCaret)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t caret;
        std::string expected;
        std::size_t expectedCaret;
        bool removedKey;
    };
    for (const auto& c : std::vector<Case> {
             { "WholeKeyAtTheEnd", "好[微笑]", 5, "好", 1, true },
             { "WholeKeyBeforeTheCaret", "[色]ab", 3, "ab", 0, true },
             // "[微笑]" ends with "笑]" but the table's first match is the whole key.
             { "FirstKeyOfTheTableWins", "a[微笑]", 5, "a", 1, true },
             { "BracketThatEndsNoKey", "a[x]", 4, "a[x", 3, false },
             { "EmojiOutsideTheBasicPlaneGoesWhole", "a😀", 3, "a", 1, false },
             { "SingleUnitEmojiGoesAlone", "a☺", 2, "a", 1, false },
             { "KeycapGoesWhole", "a1\xE2\x83\xA3", 3, "a", 1, false },
             { "PlainCharacter", "你好", 2, "你", 1, false },
             { "CharacterOutsideTheBasicPlaneIsNeverSplit", "a𠀀", 3, "a", 1, false },
             { "MiddleOfTheText", "abc", 2, "ac", 1, false },
         }) {
        SCOPED_TRACE(c.name);
        auto edit = emotiontext::deleteBeforeCaret(c.text, c.caret, kKeys);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text, c.expected);
        EXPECT_EQ(edit->caret, c.expectedCaret);
        EXPECT_EQ(edit->removedKey, c.removedKey);
    }
}

TEST(EmotionTextEditTest, DeleteAtTheStartChangesNothing)
{
    // With nothing before the caret there is no edit at all, which callers can tell apart from an
    // edit that leaves empty text.
    EXPECT_FALSE(emotiontext::deleteBeforeCaret("abc", 0, kKeys));
    EXPECT_FALSE(emotiontext::deleteBeforeCaret("", 0, kKeys));
}

// Being stored as two units is not enough to count as an emoji: 😀 and 𠀀 both are, but only the
// first is accepted.
TEST(EmotionTextEditTest, EmojiRuleOfTheKeyboard)
{
    struct Case {
        const char* text;
        bool emoji;
    };
    for (const auto& c :
        std::vector<Case> {
            { "☺", true },
            { "😀", true },
            // The rule looks at the second unit only: a keycap with a variation selector is missed.
            { "1\xEF\xB8\x8F\xE2\x83\xA3", false },
            { "1\xE2\x83\xA3", true },
            { "★", true },  // U+2605
            { "©", true },
            { "〰", true },
            { "⬅", true },
            { "abc", false },
            { "你好", false },
            { "𠀀", false },  // U+20000 lies outside the emoji block
            { "", false },
        }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(emotiontext::stringContainsEmoji(c.text), c.emoji);
    }
}

}  // namespace
