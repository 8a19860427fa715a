/*
 * Checks the chat screen's rules as plain functions of their arguments: edits in the input bar and
 * their limits, bar growth, the emoticon pad, mentions, row bubbles and sounds, links, voice
 * length, server ids and cached row heights. Many tests walk a local table and name the current
 * row with SCOPED_TRACE, so a failure points at its input; the bar edits run as a parameterized
 * suite instead. Cursors and ranges are in UTF-16 units, not bytes, so offsets have to be counted
 * that way when a row is added. The tests share only the small builders here, but in bar growth
 * and row heights the steps depend on the ones before them.
 */
#include "app/UI/chat/model/JTChatRules.h"
#include "app/UI/chat/model/JTChatRulesRows.h"

#include "app/EIM_XMPP/Model/MessageModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace JTChatRules;
using Action = BarEdit::Action;

// One byte in UTF-8 and one UTF-16 unit, so it adds exactly one to the offsets counted below. It
// is a std::string so that marks can be joined with +.
const std::string E = "\x1b";  // the end mark

// The emoticon lookup handed to barEdit and deleteFromPad. It knows names of one, two and four
// characters; [哈哈] is left out on purpose, so that a well-formed bracketed word that is no
// emoticon can be tried too.
bool isKey(std::string_view key)
{
    static const std::set<std::string> keys = { "[微笑]", "[大哭]", "[哈]", "[一二三四]" };
    // The set holds std::string and has no transparent comparison, so a string_view must be copied
    // before the lookup.
    return keys.count(std::string(key)) > 0;
}

// `n` counts copies of `unit`, not bytes: 3000 copies of 好 take 9000 bytes but 3000 UTF-16 units.
std::string repeat(const std::string& unit, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// Input bar edits ------------------------------------------------------------------------------

struct EditCase {
    // Becomes the end of the generated test name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    std::string text;
    // Location, then length, in UTF-16 units of `text`. A length of 0 is a plain insertion point.
    foundation::TextRange range;
    // Empty for a deletion; a lone line feed is the return key, while one inside pasted text is
    // ordinary input.
    std::string replacement;
    Action action;
    std::string after;  // Replaced: the text the bar sets
    std::size_t cursor;
};

class BarEditTest : public testing::TestWithParam<EditCase> { };

TEST_P(BarEditTest, AnswersTheEdit)
{
    const EditCase& c = GetParam();
    BarEdit edit = barEdit(c.text, c.range, c.replacement, isKey);
    EXPECT_EQ(edit.action, c.action);
    // The empty replacement alone marks a deletion, so backspace in an empty bar still counts as
    // one although its range is empty.
    EXPECT_EQ(edit.isDelete, c.replacement.empty() && c.replacement != "\n");
    // For the other actions the table's text and cursor are just fillers and are not compared.
    if (c.action == Action::Replaced) {
        EXPECT_EQ(edit.text, c.after);
        EXPECT_EQ(edit.cursor, c.cursor);
    }
}

// A whole mention as the bar holds it. It is three units longer than the name: token("A") takes 4
// units and token("张三") takes 5, which is where the offsets in the tables come from.
std::string token(const std::string& name)
{
    return "@" + name + " " + E;
}

// In SecondTokenOnly the tokens take units 0-3 and 4-7; deleting unit 7 removes 4-7 and leaves the
// cursor at 4. In NameWithAtLosesFromItsLastAt the search back from the end mark at 5 stops at the
// @ at 2, so "@a" stays. SelectionFromAnEndMarkKeepsTheRest selects the end mark, y and z, yet
// only the token goes. An emoticon goes whole only when it ends the text and the deletion is at
// its closing bracket.
INSTANTIATE_TEST_SUITE_P(, BarEditTest,
    testing::Values(EditCase { "ReturnSends", "你好", { 2, 0 }, "\n", Action::Send, "", 0 },
        EditCase { "ReturnInAnEmptyBarSends", "", { 0, 0 }, "\n", Action::Send, "", 0 },
        EditCase { "PastedLineFeedGoesIn", "a", { 1, 0 }, "b\nc", Action::Allow, "", 0 },
        EditCase { "AtAsksForAMember", "a", { 1, 0 }, "@", Action::AskMember, "", 0 },
        EditCase { "PastedAtTextDoesNotAsk", "a", { 1, 0 }, "@张三", Action::Allow, "", 0 },
        EditCase { "DeleteInEmptyText", "", { 0, 0 }, "", Action::Allow, "", 0 },
        EditCase { "BackspaceTakesTheWholeToken", "明天" + token("张三"), { 6, 1 }, "",
            Action::Replaced, "明天", 2 },
        EditCase { "SecondTokenOnly", token("A") + token("B"), { 7, 1 }, "", Action::Replaced,
            token("A"), 4 },
        EditCase { "LoneEndMarkIsOrdinary", "ab" + E, { 2, 1 }, "", Action::Allow, "", 0 },
        EditCase {
            "NameWithAtLosesFromItsLastAt", token("a@b"), { 5, 1 }, "", Action::Replaced, "@a", 2 },
        EditCase { "InsideANameIsOrdinary", token("张三"), { 1, 1 }, "", Action::Allow, "", 0 },
        EditCase { "SelectionFromAnEndMarkKeepsTheRest", "x" + token("A") + "yz", { 4, 3 }, "",
            Action::Replaced, "xyz", 1 },
        EditCase {
            "TrailingEmoticonGoesWhole", "好[微笑]", { 4, 1 }, "", Action::Replaced, "好", 1 },
        EditCase { "OneCharacterEmoticon", "[哈]", { 2, 1 }, "", Action::Replaced, "", 0 },
        EditCase { "FourCharacterEmoticon", "a[一二三四]", { 6, 1 }, "", Action::Replaced, "a", 1 },
        EditCase { "BracketedWordThatIsNoKey", "[哈哈]", { 3, 1 }, "", Action::Allow, "", 0 },
        EditCase { "FiveCharactersAreNoKey", "[一二三四五]", { 6, 1 }, "", Action::Allow, "", 0 },
        EditCase { "LatinNameIsNoKey", "[smile]", { 6, 1 }, "", Action::Allow, "", 0 },
        EditCase {
            "EmoticonNotAtTheEndIsOrdinary", "[微笑]ab", { 1, 1 }, "", Action::Allow, "", 0 },
        EditCase { "DeletionBeforeATrailingEmoticonIsOrdinary", "ab[微笑]", { 0, 1 }, "",
            Action::Allow, "", 0 },
        EditCase { "AstralCharactersCountTwoUnits", "😀" + token("A"), { 5, 1 }, "",
            Action::Replaced, "😀", 2 }),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is 3000 units, with 3000 itself allowed. The 好 rows would fail if bytes were counted,
// and the 😀 rows if characters were: 1500 of them already fill the limit, so one more letter
// exceeds it.
TEST(JTChatRulesTest, LimitCountsUtf16Units)
{
    struct Case {
        std::string text;
        bool exceeds;
    };
    for (const Case& c : std::vector<Case> {
             { repeat("a", 3000), false },
             { repeat("a", 3001), true },
             { repeat("好", 3000), false },
             { repeat("好", 3001), true },
             { repeat("😀", 1500), false },  // two units each
             { repeat("😀", 1500) + "a", true },
         }) {
        // This size is in bytes, so the row with 3001 times 好 shows up as 9003.
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(exceedsLimit(c.text), c.exceeds);
    }
}

// Exactly3000AfterTrimming is 3003 units as typed and still passes, because blanks at the ends do
// not count towards the limit. The ideographic and no-break spaces count as blanks, but end marks
// do not, so a text of marks alone is not Empty. Bytes that are not UTF-8 must not be taken for an
// empty text either.
TEST(JTChatRulesTest, TextCheckTrimsForTheCheckOnly)
{
    struct Case {
        const char* name;
        std::string text;
        TextCheck check;
    };
    for (const Case& c : std::vector<Case> {
             { "Plain", "你好", TextCheck::Ok },
             { "BlanksAndALineEnd", "   \n", TextCheck::Empty },
             { "IdeographicSpace", "\u3000\u00a0", TextCheck::Empty },
             { "Exactly3000", repeat("a", 3000), TextCheck::Ok },
             { "Exactly3000AfterTrimming", "  " + repeat("a", 3000) + "\n", TextCheck::Ok },
             { "3001", repeat("a", 3001), TextCheck::TooLong },
             { "EndMarksOnly", E + E, TextCheck::Ok },
             { "InvalidUtf8", "\xff\xfe", TextCheck::Ok },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkText(c.text), c.check);
    }
    // Only the mark goes; the blank that closes the mention stays and keeps the name apart from
    // what follows.
    EXPECT_EQ(withoutEndMarks("@张三 " + E + "晚上见"), "@张三 晚上见");
}

// Growth ----------------------------------------------------------------------------------------

// A text of n lines needs n L + (n - 1) 5 + 8.
double need(double L, int lines)
{
    return lines * L + (lines - 1) * 5 + 8;
}

// With L = 19 the needed heights for one to four lines are 27, 51, 75 and 99. The bar rests at 26,
// so the second line adds 25 and the next two 24 each. Lines five and six still report a resize,
// but the height stays at 99 and the delta is 0. Going back from two lines to one returns to 26,
// not 27.
TEST(JTChatRulesTest, BarGrowsLineByLineUpToFourLines)
{
    const double L = 19;
    struct Step {
        int lines;
        bool resized;
        bool oneLine;
        double height;  // when resized
        double delta;
    };
    // Typing from one to six lines, then deleting back to one.
    std::vector<Step> steps = {
        { 1, false, false, 0, 0 },
        { 2, true, false, need(L, 2), need(L, 2) - 26 },
        { 3, true, false, need(L, 3), L + 5 },
        { 4, true, false, need(L, 4), L + 5 },
        { 5, true, false, need(L, 4), 0 },
        { 6, true, false, need(L, 4), 0 },
        { 5, true, false, need(L, 4), 0 },
        { 4, true, false, need(L, 4), 0 },
        { 3, true, false, need(L, 3), -(L + 5) },
        { 2, true, false, need(L, 2), -(L + 5) },
        { 1, true, true, 26, 26 - need(L, 2) },
        { 1, false, false, 0, 0 },
    };
    // Carried from step to step, since the answer depends on the present height as well as on the
    // text. The steps therefore cannot be reordered or run alone.
    double height = 26;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + std::to_string(s.lines) + " lines");
        BarGrowth g = barGrowth(L, need(L, s.lines), height);
        EXPECT_EQ(g.resized, s.resized);
        // Without a resize the other fields are not compared and the bar keeps its height for the
        // next step.
        if (!s.resized)
            continue;
        EXPECT_EQ(g.oneLine, s.oneLine);
        EXPECT_DOUBLE_EQ(g.textViewHeight, s.height);
        EXPECT_DOUBLE_EQ(g.delta, s.delta);
        height = g.textViewHeight;
    }
}

// Going from three lines to one in a single edit ends at the fitted 27 with a delta of -48, not at
// the resting 26 with oneLine set. The result thus depends on the height the bar comes from,
// unlike the step from two lines above.
TEST(JTChatRulesTest, EmptyingAThreeLineBarLeavesTheFittedHeight)
{
    const double L = 19;
    BarGrowth g = barGrowth(L, need(L, 1), need(L, 3));
    EXPECT_TRUE(g.resized);
    EXPECT_FALSE(g.oneLine);
    EXPECT_DOUBLE_EQ(g.textViewHeight, L + 8);
    EXPECT_DOUBLE_EQ(g.delta, L + 8 - need(L, 3));
}

// Emoticon pad ---------------------------------------------------------------------------------

TEST(JTChatRulesTest, EmoticonGoesInAtTheCursor)
{
    // The location names the unit the emoticon goes after, so 1 in "abcd" means after b and -1
    // means before everything. The returned location is the emoticon's own last unit: 1 + 4 = 5.
    // Past the end it is clamped first, so 9 in "ab" counts as 1 and also gives 5.
    struct Case {
        const char* name;
        std::string text;
        std::int64_t location;
        std::string after;
        std::int64_t locationAfter;
    };
    for (const Case& c : std::vector<Case> {
             { "AfterTheSecond", "abcd", 1, "ab[微笑]cd", 5 },
             { "AtTheStart", "abcd", -1, "[微笑]abcd", 3 },
             { "AtTheEnd", "abcd", 4, "abcd[微笑]", 7 },
             { "EmptyText", "", 0, "[微笑]", 3 },
             { "PastTheEndIsClamped", "ab", 9, "ab[微笑]", 5 },
         }) {
        SCOPED_TRACE(c.name);
        PadInsertion p = insertEmoticon(c.text, c.location, "[微笑]");
        EXPECT_EQ(p.text, c.after);
        EXPECT_EQ(p.selectedLocation, c.locationAfter);
    }
    // The second pick goes right after the first.
    PadInsertion first = insertEmoticon("abcd", 1, "[微笑]");
    // Feeding the returned location back in is what keeps picks in order; passing 1 again would
    // put the second emoticon before the first.
    PadInsertion second = insertEmoticon(first.text, first.selectedLocation, "[大哭]");
    EXPECT_EQ(second.text, "ab[微笑][大哭]cd");
}

TEST(JTChatRulesTest, PadDeleteTakesAKeyOrOneUnit)
{
    // [哈哈] is unknown to isKey, so it loses just its closing bracket, while a known key at the end
    // goes whole. An end mark is a unit like the others, and an empty text stays empty.
    struct Case {
        std::string text;
        std::string after;
    };
    for (const Case& c : std::vector<Case> {
             { "好[微笑]", "好" },
             { "[哈哈]", "[哈哈" },
             { "abc", "ab" },
             { "", "" },
             { "a" + E, "a" },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(deleteFromPad(c.text, isKey), c.after);
    }
}

// Mentions -------------------------------------------------------------------------------------

TEST(JTChatRulesTest, SameNamePickedTwiceGetsAnEndMarkOnItsKey)
{
    // The dictionary pairs keys with member ids. mentionKey only proposes a free key and the
    // caller adds the entry, so the test does that between calls. One more end mark per repeat
    // keeps members of the same name apart without changing the visible name.
    MentionDict dict;
    EXPECT_EQ(mentionKey(dict, "张三"), "张三");
    dict.emplace_back("张三", "1_1001");
    EXPECT_EQ(mentionKey(dict, "张三"), "张三" + E);
    dict.emplace_back("张三" + E, "2_1001");
    EXPECT_EQ(mentionKey(dict, "张三"), "张三" + E + E);
}

TEST(JTChatRulesTest, MemberPickPutsTheTokenWhereTheAtWent)
{
    // `replacedOne` means the @ was typed over one selected unit, which goes as well: b in "abc".
    // The cursor lands behind what was put in, so 张三 at 1 gives 1 + 5 = 6. With no member picked,
    // a bare @ is put in and the cursor moves by one.
    struct Case {
        const char* name;
        std::string before;
        std::size_t location;
        bool replacedOne;
        std::optional<std::string> member;
        std::string after;
        std::size_t cursor;
    };
    for (const Case& c : std::vector<Case> {
             { "EmptyInput", "", 0, false, "B", token("B"), 4 },
             { "MiddleOfText", "ab", 1, false, "张三", "a" + token("张三") + "b", 6 },
             { "ReplacedCharacterGoes", "abc", 1, true, "B", "a" + token("B") + "c", 5 },
             { "NothingPickedKeepsOneAt", "ab", 2, false, std::nullopt, "ab@", 3 },
             { "NothingPickedReplaced", "abc", 1, true, std::nullopt, "a@c", 2 },
         }) {
        SCOPED_TRACE(c.name);
        MentionPick p = applyMentionPick(c.before, c.location, c.replacedOne, c.member);
        EXPECT_EQ(p.text, c.after);
        EXPECT_EQ(p.cursor, c.cursor);
    }
}

// The ids come out from the end of the text to its start. A token needs both the blank and the end
// mark, so typing "@A " by hand mentions nobody. "a@b" must match as a whole, though its last @
// could be taken for the start of a name.
TEST(JTChatRulesTest, ExtractionFindsWholeTokensLastFirst)
{
    MentionDict dict = { { "A", "1_1001" }, { "B", "2_1001" }, { "a@b", "3_1001" } };
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> ids;
    };
    for (const Case& c : std::vector<Case> {
             { "One", token("B") + "晚上见", { "2_1001" } },
             { "TwoLaterFirst", token("A") + "和" + token("B"), { "2_1001", "1_1001" } },
             { "AdjacentTokens", token("A") + token("B"), { "2_1001", "1_1001" } },
             { "HandTypedIsNotExtracted", "@A 你好", {} },
             { "UnknownName", token("C"), {} },
             { "NameHoldingAt", token("a@b"), { "3_1001" } },
             { "BrokenTokenIsNotExtracted", "@A" + E, {} },
             { "EndMarksOnly", E + E + E, {} },
             { "Empty", "", {} },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractMentions(c.text, dict), c.ids);
    }
}

// The tokens look alike in the text, so their order tells them apart: the first maps to the plain
// key and the second to the key with one end mark. A third would need two marks, which the
// dictionary lacks, so it gets 1_1001. Read from the end, that gives 1, 2, 1.
TEST(JTChatRulesTest, TwoMembersOfTheSameNameKeepTheirOwnIds)
{
    MentionDict dict = { { "张三", "1_1001" }, { "张三" + E, "2_1001" } };
    EXPECT_EQ(extractMentions(token("张三") + "和" + token("张三"), dict),
        (std::vector<std::string> { "2_1001", "1_1001" }));
    // A token copied once more than picked falls back to the first pick.
    EXPECT_EQ(extractMentions(token("张三") + token("张三") + token("张三"), dict),
        (std::vector<std::string> { "1_1001", "2_1001", "1_1001" }));
}

// Rows ----------------------------------------------------------------------------------------

TEST(JTChatRulesTest, TimeStampAfterMoreThanSixtySeconds)
{
    // With no row before it a message gets a stamp. A gap of exactly 60 does not show one, and 61
    // does.
    EXPECT_TRUE(showsTimeStamp(std::nullopt, 100));
    EXPECT_FALSE(showsTimeStamp(100, 160));
    EXPECT_TRUE(showsTimeStamp(100, 161));
    EXPECT_FALSE(showsTimeStamp(100, 50));  // older than the row before
}

// For type 0 the attribute picks the bubble. One without a bubble of its own, such as "vote",
// falls back to TextReplaced, as do types 6 and 99, while "file" stays plain text. Several kinds
// share the text cell's identifier, so the kind has to be compared as well.
TEST(JTChatRulesTest, EachKindGetsItsBubble)
{
    struct Case {
        std::int64_t fileType;
        const char* attribute;
        BubbleKind kind;
        const char* identifier;
        bool delegate;
    };
    const char* text = "chatMessageTextCellIdentifier";
    for (const Case& c : std::vector<Case> {
             { 0, "", BubbleKind::Text, text, true },
             { 0, "file", BubbleKind::Text, text, true },
             { 0, "jimao", BubbleKind::UrgentLetter, text, true },
             { 0, "richText", BubbleKind::RichText, "chatMessageRichTextCellIdentifier", true },
             { 0, "location", BubbleKind::Location, text, true },
             { 0, "cloud_file", BubbleKind::CloudFile, "chattMessageFileCellIdentifier", true },
             { 0, "vote", BubbleKind::TextReplaced, text, true },
             { 1, "", BubbleKind::Picture, "chatMessageImageCellIdentifier", true },
             { -1, "", BubbleKind::Picture, "chatMessageImageCellIdentifier", true },
             { 2, "", BubbleKind::Voice, "chatMessageAudioCellIdentifier", true },
             { 6, "", BubbleKind::TextReplaced, text, true },
             { 7, "", BubbleKind::GroupChange, "chatMessageGroupChangeCellIdentifier", false },
             { 12, "", BubbleKind::Notice, text, false },
             { 14, "", BubbleKind::Announcement, text, false },
             { 15, "", BubbleKind::VoiceCall, "chatVoIPCellIdentifier", true },
             { 99, "", BubbleKind::TextReplaced, text, true },
         }) {
        SCOPED_TRACE(std::to_string(c.fileType) + " " + c.attribute);
        MessageModel m;
        m.fileType = c.fileType;
        m.attribute = c.attribute;
        Bubble b = bubbleFor(m);
        EXPECT_EQ(b.kind, c.kind);
        // Compares the characters; EXPECT_EQ on C strings would compare pointers.
        EXPECT_STREQ(b.identifier, c.identifier);
        EXPECT_EQ(b.hasDelegate, c.delegate);
    }
}

// A mention mark wins over both reasons for silence: a silenced conversation and type 7, which
// otherwise makes no sound even when the conversation is not silenced.
TEST(JTChatRulesTest, IncomingSoundRule)
{
    struct Case {
        bool silenced;
        std::int64_t fileType;
        bool mentionMark;
        bool plays;
    };
    for (const Case& c : std::vector<Case> {
             { false, 0, false, true },
             { false, 0, true, true },
             { true, 0, false, false },
             { true, 0, true, true },
             { false, 7, false, false },
             { false, 7, true, true },
             { true, 2, false, false },
         }) {
        SCOPED_TRACE(std::to_string(c.silenced) + " " + std::to_string(c.fileType) + " "
            + std::to_string(c.mentionMark));
        EXPECT_EQ(playsIncomingSound(c.silenced, c.fileType, c.mentionMark), c.plays);
    }
}

TEST(JTChatRulesTest, LinkCardsOpenOnlyWebAddresses)
{
    struct Case {
        const char* link;
        std::optional<std::string> opened;
    };
    for (const Case& c : std::vector<Case> {
             { "https://example.com/a?b=1", "https://example.com/a?b=1" },
             { "HTTP://example.com", "HTTP://example.com" },
             { "  http://example.com  ", "http://example.com" },
             { "example.com/path", "http://example.com/path" },
             { "localhost:8080/x", std::nullopt },  // reads as a scheme, not a web one
             { "javascript:alert(1)", std::nullopt },
             { "JavaScript:alert(1)", std::nullopt },
             { "file:///etc/passwd", std::nullopt },
             { "zuzuzeri://open", std::nullopt },
             { "data:text/html,x", std::nullopt },
             { "http:example.com", std::nullopt },
             { "http://", std::nullopt },
             { "", std::nullopt },
         }) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(webLinkToOpen(c.link), c.opened);
    }
}

// Voice -----------------------------------------------------------------------------------------

void put32(foundation::Data& d, std::uint32_t v)
{
    // Lowest byte first, as RIFF stores numbers, whatever the byte order of the machine running
    // the test.
    for (int i = 0; i < 4; ++i)
        d.push_back(std::uint8_t(v >> (8 * i)));
}

void put16(foundation::Data& d, std::uint16_t v)
{
    d.push_back(std::uint8_t(v));
    d.push_back(std::uint8_t(v >> 8));
}

// Copies exactly four bytes and no terminator, so "fmt " needs its trailing blank.
void putId(foundation::Data& d, const char* id)
{
    for (int i = 0; i < 4; ++i)
        d.push_back(std::uint8_t(id[i]));
}

// A mono 16-bit 8 kHz WAV whose data chunk claims `claimed` bytes and holds `present`, with an
// optional chunk between the format and the data.
foundation::Data wavFile(std::uint32_t claimed, std::uint32_t present, bool listChunk = false,
    std::uint32_t byteRate = 16000)
{
    foundation::Data d;
    putId(d, "RIFF");
    // The 36 bytes between this field and the samples, without the LIST chunk: 4 for WAVE, 24 for
    // the format chunk and 8 for the data chunk's header.
    put32(d, 36 + claimed);
    putId(d, "WAVE");
    putId(d, "fmt ");
    put32(d, 16);
    put16(d, 1);
    put16(d, 1);
    put32(d, 8000);
    // 8000 samples of 2 bytes make 16000 bytes a second, the divisor for the length. It is a
    // parameter so that a test can set it to 0.
    put32(d, byteRate);
    put16(d, 2);
    put16(d, 16);
    if (listChunk) {
        putId(d, "LIST");
        put32(d, 5);  // odd: one pad byte follows
        // Five bytes and the pad. A reader that skips only the stated five would look for the data
        // chunk one byte too early.
        for (char c : { 'I', 'N', 'F', 'O', 'x', '\0' })
            d.push_back(std::uint8_t(c));
    }
    putId(d, "data");
    put32(d, claimed);
    d.resize(d.size() + present);
    return d;
}

// 54400 bytes at 16000 a second are 3.4 s. ClaimsMoreThanItHas states a minute but holds 8000
// bytes, hence 0.5. The cut at 30 falls inside the byte rate, and the one at 36 right after the
// format chunk, before any data chunk. A byte rate of 0 must give 0, not a division by zero.
TEST(JTChatRulesTest, WavLengthIsTheHeadersClampedToTheBytesPresent)
{
    struct Case {
        const char* name;
        foundation::Data wav;
        double seconds;
    };
    // Kept in a variable because the two cut files take a begin and an end iterator, which must
    // come from the same object.
    foundation::Data good = wavFile(54400, 54400);
    for (const Case& c : std::vector<Case> {
             { "ThreePointFour", good, 3.4 },
             { "ChunkBeforeTheData", wavFile(16000, 16000, true), 1.0 },
             { "ClaimsMoreThanItHas", wavFile(16000 * 60, 8000), 0.5 },
             { "Empty", {}, 0 },
             { "CutInItsHeader", foundation::Data(good.begin(), good.begin() + 30), 0 },
             { "HeaderWithoutData", foundation::Data(good.begin(), good.begin() + 36), 0 },
             { "NotRiff", foundation::Data(100, 'x'), 0 },
             { "ZeroByteRate", wavFile(16000, 16000, false, 0), 0 },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(wavDurationSeconds(c.wav), c.seconds);
        // The screen reads only the file's first bytes and its size: the same answer.
        foundation::Data head(
            c.wav.begin(), c.wav.begin() + std::min<std::size_t>(c.wav.size(), 4096));
        // The clamp has to use the full size passed here, not the size of the head: 4096 bytes
        // hold only 4052 of samples, which would make the 3.4 s file about 0.25 s long.
        EXPECT_DOUBLE_EQ(wavDurationSeconds(head, c.wav.size()), c.seconds);
    }
}

// Server ids ------------------------------------------------------------------------------------

TEST(JTChatRulesTest, GuidsCompareAsNumbers)
{
    // As text "9" sorts after "10", and the last row is too long for 64 bits, so neither a string
    // comparison nor a plain integer parse would pass. Leading zeros do not matter. A guid that is
    // not all digits is not newer than anything here, while a number is newer than an empty or
    // unreadable one.
    struct Case {
        const char* guid;
        const char* than;
        bool newer;
    };
    for (const Case& c : std::vector<Case> {
             { "10", "9", true },
             { "9", "10", false },
             { "100", "100", false },
             { "0100", "99", true },
             { "1", "", true },
             { "", "", false },
             { "abc", "", false },
             { "12a", "1", false },
             { "5", "x", true },
             { "18446744073709551616123", "18446744073709551615", true },
         }) {
        SCOPED_TRACE(std::string(c.guid) + " vs " + c.than);
        EXPECT_EQ(isNewerGuid(c.guid, c.than), c.newer);
    }
}

// Row heights ------------------------------------------------------------------------------------

// The cache asks the screen's measure once per message id and keeps the row without its time row.
TEST(JTChatRulesTest, RowHeightsAreMeasuredOncePerMessageByTheScreensMeasure)
{
    // Counts the calls to the measure by message id, to show which answers came from the cache.
    std::map<std::string, int> asked;
    RowContext context;
    context.measure = [&](const MessageModel& m, bool stamp, const RowContext&) {
        ++asked[m.messageID];
        // An empty row is 0 high even when a stamp is asked for, so the cache must not take the
        // time row off it or add it on.
        if (m.msg == "empty")
            return 0.0;
        return (m.msg == "tall" ? 90.0 : 50.0) + (stamp ? kTimeRowHeight : 0);
    };
    auto message = [](const char* id, const char* body) {
        MessageModel m;
        m.messageID = id;
        m.msg = body;
        return m;
    };
    const MessageModel shortRow = message("a", "short");
    const MessageModel tallRow = message("b", "tall");
    const MessageModel emptyRow = message("c", "empty");
    // Without an id there is no key to keep the height under, so this row is measured on each
    // call.
    const MessageModel unsent = message("", "short");

    RowHeightCache cache;
    // known only looks and never measures, so this does not add to the counts checked below.
    EXPECT_EQ(cache.known(shortRow, false), std::nullopt);
    struct Case {
        const MessageModel* message;
        bool stamp;
        double height;
    };
    // The order matters. The short row is first measured with its stamp, 70, and the 50 after it
    // must come from the cache by taking off the time row; the tall row tries the other direction,
    // 90 and then 110.
    for (const Case& c : std::vector<Case> {
             { &shortRow, true, 70 },
             { &shortRow, false, 50 },
             { &tallRow, false, 90 },
             { &tallRow, true, 110 },
             { &emptyRow, true, 0 },
             { &emptyRow, false, 0 },
             { &unsent, false, 50 },
             { &unsent, true, 70 },
         }) {
        SCOPED_TRACE(c.message->msg + (c.stamp ? " stamped" : ""));
        EXPECT_DOUBLE_EQ(cache.height(*c.message, c.stamp, context), c.height);
    }
    EXPECT_EQ(
        asked, (std::map<std::string, int> { { "", 2 }, { "a", 1 }, { "b", 1 }, { "c", 1 } }));
    EXPECT_EQ(cache.size(), 3u);
    // One measurement for each of the three ids and two for the message without one.
    EXPECT_EQ(cache.measured(), 5u);
    EXPECT_EQ(cache.known(shortRow, true), 70);
    EXPECT_EQ(cache.known(emptyRow, true), 0);
    EXPECT_EQ(cache.known(unsent, false), std::nullopt);
}

// Without a measure a row is 0 high and nothing is kept, so the next screen's measure still runs.
TEST(JTChatRulesTest, RowHeightsWithoutAMeasureKeepNothing)
{
    MessageModel m;
    m.messageID = "a";
    RowHeightCache cache;
    // Has to come before the measure is set: had this 0 been kept, the 44 below would never be
    // asked for, as a known row is not measured again.
    EXPECT_EQ(cache.height(m, false, RowContext {}), 0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.measured(), 0u);
    RowContext context;
    context.measure = [](const MessageModel&, bool, const RowContext&) { return 44.0; };
    EXPECT_EQ(cache.height(m, false, context), 44);
    EXPECT_EQ(cache.known(m, false), 44);
}

}  // namespace
