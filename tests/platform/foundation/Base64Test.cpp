#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

Data bytes(std::string_view text)
{
    return Data(text.begin(), text.end());
}

struct Vector {
    std::string raw;
    const char* text;
};

// The test vectors of the standard, plus the two characters past the letters and digits.
const std::vector<Vector> kVectors = {
    { "", "" },
    { "f", "Zg==" },
    { "fo", "Zm8=" },
    { "foo", "Zm9v" },
    { "foob", "Zm9vYg==" },
    { "fooba", "Zm9vYmE=" },
    { "foobar", "Zm9vYmFy" },
    { "\xfb\xff", "+/8=" },
    { "\xff\xff\xff", "////" },
    { std::string(2, '\0'), "AAA=" },
};

TEST(Base64Test, EncodesAndStrictlyDecodesTheStandardVectors)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(Base64::encode(v.raw), v.text);
        EXPECT_EQ(Base64::encode(bytes(v.raw)), v.text);
        EXPECT_EQ(Base64::decode(v.text), bytes(v.raw));
        EXPECT_EQ(Base64::decodeLenient(v.text), bytes(v.raw));
    }
}

TEST(Base64Test, EveryByteAndEveryLengthReadsBack)
{
    Data all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    for (std::size_t length = 0; length <= all.size(); ++length) {
        SCOPED_TRACE(length);
        Data slice(all.end() - static_cast<std::ptrdiff_t>(length), all.end());
        std::string text = Base64::encode(slice);
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Base64::decode(text), slice);
        EXPECT_EQ(Base64::decodeLenient(text), slice);
    }
}

TEST(Base64Test, StrictDecodingRefusesAnythingButCanonicalText)
{
    const std::vector<std::string> refused = {
        "Zg",  // padding left out
        "Zg=",  // padding cut short
        "Zm9vY",  // a length that is no multiple of 4
        "Z===",  // three padding characters
        "====",
        "=Zg=",  // padding in front
        "Zg=a",  // padding inside the last group
        "Zg==Zg==",  // padding before the end
        "Zm9v=",
        "Zm9v\n",  // line breaks and blanks
        "Zm9v\r\nYmFy",
        " Zm9v",
        "Zm 9v",
        "Zm9v\t",
        "Zm-v",  // the URL alphabet
        "Zm_v",
        "Zm9v\xe4\xb8\xad=",  // not ASCII
        std::string("Zm\0v", 4),
        "Zh==",  // pad bits that are not zero
        "Zm9=",
        "AAB=",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::decode(text), std::nullopt);
    }
}

TEST(Base64Test, LenientDecodingSkipsWhatIsNotInTheAlphabet)
{
    struct Case {
        std::string text;
        std::string raw;
    };
    const std::vector<Case> cases = {
        { " Y W\r\nJ j = = \n", "abc" },
        { "Zm9v\r\nYmFy\r\n", "foobar" },
        { "YWJjZA", "abcd" },  // padding left out
        { "YWJjZ", "abc" },  // a single character left over is dropped
        { "Zh==", "f" },  // pad bits ignored
        { "Zm-9_v!", "foo" },
        { "!!!", "" },
        { "", "" },
        { "Zm9v\xe4\xb8\xad", "foo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64::decodeLenient(c.text), bytes(c.raw));
    }
}

}  // namespace
}  // namespace foundation
