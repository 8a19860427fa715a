#include "platform/mail/ImapFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace mail {
namespace {

struct RoundTrip {
    const char* utf8;
    const char* wire;
};

TEST(ModifiedUtf7Test, EncodesAndDecodesFolderNames)
{
    const RoundTrip cases[] = {
        { "INBOX", "INBOX" }, { "", "" }, { "已删除", "&XfJSIJZk-" }, { "已发送", "&XfJT0ZAB-" },
        { "草稿箱", "&g0l6P3ux-" }, { "INBOX.已发送", "INBOX.&XfJT0ZAB-" },
        { "Tom & Jerry", "Tom &- Jerry" }, { "&", "&-" },
        { "~peter/mail/台北/日本語", "~peter/mail/&U,BTFw-/&ZeVnLIqe-" },
        { "Entwürfe", "Entw&APw-rfe" }, { "😀", "&2D3eAA-" },  // a pair of surrogates
        { "a\tb", "a&AAk-b" },  // control characters are not printable ASCII
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(encodeModifiedUtf7(c.utf8), c.wire);
        EXPECT_EQ(decodeModifiedUtf7(c.wire), c.utf8);
    }
}

TEST(ModifiedUtf7Test, BadSequencesDecodeToReplacementCharacter)
{
    const RoundTrip cases[] = {
        { "a\xEF\xBF\xBD", "a&Jjo" },  // no closing "-"
        { "\xEF\xBF\xBD", "&Jj!-" },  // "!" is not in the alphabet
        { "\xEF\xBF\xBD", "&2D0-" },  // a lone high surrogate
        { "\xEF\xBF\xBD", "&3gA-" },  // a lone low surrogate
        { "\xEF\xBF\xBD"
          "b",
            "&A-b" },  // fewer bits than one unit
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(decodeModifiedUtf7(c.wire), c.utf8);
    }
}

TEST(ModifiedUtf7Test, InvalidUtf8IsEncodedAsReplacementCharacter)
{
    EXPECT_EQ(encodeModifiedUtf7("a\xFF"
                                 "b"),
        "a&,,0-b");
    EXPECT_EQ(decodeModifiedUtf7(encodeModifiedUtf7("a\xC3")), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mail
