// Text in an undeclared or wrongly declared charset: what the detector picks, and that the
// reading a caller gets is the whole text in that charset, short or past the detector's sample.
#include "platform/mail/internal/Charset.h"

#include "platform/foundation/TextUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail::internal {
namespace {

// "中文邮件测试" in GBK, "Café crème brûlée" in Latin-1.
const std::string kGbk = "\xD6\xD0\xCE\xC4\xD3\xCA\xBC\xFE\xB2\xE2\xCA\xD4";
const std::string kGbkText = "中文邮件测试";
const std::string kLatin1 = "Caf\xE9 cr\xE8me br\xFBl\xE9\x65";
const std::string kLatin1Text = "Café crème brûlée";

std::string times(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Enough pieces of GBK to pass the megabyte the detector samples.
constexpr std::size_t kPastTheSample = (1u << 20) / 12 + 2;

TEST(CharsetTest, UndeclaredOrMisdeclaredTextReadsInTheCharsetThatFitsIt)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string declared;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "gbk undeclared", kGbk, "", kGbkText },
        { "gbk declared utf-8", kGbk, "utf-8", kGbkText },
        { "latin-1 declared us-ascii", kLatin1, "us-ascii", kLatin1Text },
        { "latin-1 undeclared", kLatin1, "", kLatin1Text },
        { "utf-8 declared gb2312 but clean there", "plain ascii", "gb2312", "plain ascii" },
        // Past the first megabyte the detector reads: the whole text still comes back read.
        { "gbk past the sample", times(kGbk, kPastTheSample), "", times(kGbkText, kPastTheSample) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8Detecting(c.bytes, c.declared), c.text);
    }
}

TEST(CharsetTest, TheDetectorKeepsASureGuessAndGivesUnsureOnesToTheChineseCharsets)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string charset;
    };
    const std::vector<Case> cases = {
        // ICU is sure of Russian in KOI8-R (65 of 100).
        { "sure",
            "\xF0\xD2\xC9\xD7\xC5\xD4\x2C\x20\xCB\xC1\xCB\x20\xC4\xC5\xCC\xC1\x3F\x20\xFC"
            "\xD4\xCF\x20\xD0\xD2\xCF\xD7\xC5\xD2\xCB\xC1\x20\xD2\xD5\xD3\xD3\xCB\xCF\xC7\xCF"
            "\x20\xD4\xC5\xCB\xD3\xD4\xC1\x20\xD7\x20\xD0\xC9\xD3\xD8\xCD\xC5\x2E",
            "KOI8-R" },
        // Ranked first and read cleanly: GB18030 itself.
        { "unsure, first", kGbk, "GB18030" },
        // KOI8-R (42) and Shift_JIS (10) read these bytes cleanly before GB18030 in ICU's
        // ranking, but neither is sure: the Chinese reading wins.
        { "unsure, KOI8-R first", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD", "GB18030" },
        { "unsure, Shift_JIS first", "\x8A\xBF\x8E\x9A", "GB18030" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectCharset(c.bytes), c.charset);
    }
}

TEST(CharsetTest, BytesNoCharsetReadsKeepTheirTextWithReplacements)
{
    // A lone lead byte at the end fits no multi-byte charset and is no Latin-1 text a
    // detector is sure of; whatever is picked, the answer is valid UTF-8 holding the ASCII.
    const std::string bytes = std::string("abc ") + "\x81";
    std::string text = toUtf8Detecting(bytes, "utf-8");
    EXPECT_EQ(sanitizeUtf8(text), text);
    EXPECT_EQ(text.substr(0, 4), "abc ");
}

// The quick answers agree with the readings they stand for: the UTF-8 check with sanitizeUtf8
// giving the bytes back, readsCleanly with toUtf8's clean flag.
TEST(CharsetTest, QuickAnswersAgreeWithTheFullReadings)
{
    const std::vector<std::string> bytes = {
        "",
        "plain ascii, long enough to pass eight bytes at a time",
        "中文邮件测试 and ASCII around it",
        kGbk,
        kLatin1,
        std::string("nul \0 inside", 13),
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80 past U+10FFFF",
        "\xF0\x9F\x98\x80 emoji",
        "cut \xE4\xB8",
        "\x1B$B$3$s$K$A$O\x1B(B",  // ISO-2022-JP, in and out of JIS
        "\x81\x8D\x8F\x90\x9D",  // no characters in Windows-1252
        "ascii then 8-bit at byte nine: \xFF",
    };
    const std::vector<std::string> charsets = { "", "utf-8", "us-ascii", "iso-8859-1", "gb2312",
        "big5", "iso-2022-jp", "koi8-r", "shift_jis", "x-no-such-charset" };
    for (const std::string& text : bytes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(foundation::isValidUtf8(text), sanitizeUtf8(text) == text);
        for (const std::string& charset : charsets) {
            SCOPED_TRACE(charset);
            EXPECT_EQ(readsCleanly(text, charset), toUtf8(text, charset).clean);
        }
    }
}

}  // namespace
}  // namespace mail::internal
