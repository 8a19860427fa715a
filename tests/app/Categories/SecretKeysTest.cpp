/*
 * Checks the key mixing and its inverse, the settings that feed them, and single DES. The mixing
 * depends on process-wide settings as well as on its arguments: applySecretKeySettings loads them
 * from user defaults, and the fixture resets them after each test so that a changed table cannot
 * reach the next one.
 */
#include "app/Categories/SecretKeys.h"

#include "CategoriesTestSupport.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <unistd.h>

namespace {

class SecretKeysTest : public testing::Test {
protected:
    void TearDown() override { SecretKeySettings::setCurrent(SecretKeySettings {}); }
};

std::array<std::uint8_t, 32> sampleKey()
{
    std::array<std::uint8_t, 32> key;
    // Fills the key with 200 to 231, all different, so a swapped or lost byte breaks the
    // comparison after a round trip.
    std::iota(key.begin(), key.end(), std::uint8_t(200));
    return key;
}

constexpr std::array<std::uint8_t, 16> kRear
    = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 255, 254, 253, 252, 251, 250 };

TEST_F(SecretKeysTest, FixedKeyIsThirtyTwoUpperCaseHexDigits)
{
    std::string key = getRandUUIDKey();
    ASSERT_EQ(key.size(), 32u);
    for (char c : key)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << key;
    EXPECT_EQ(key, SecretKeySettings::kUUIDKeyDefault);
}

TEST_F(SecretKeysTest, MixRoundTrips)
{
    auto key = sampleKey();
    // Each of the 32 key bytes takes two 16-bit words, hence 64.
    std::array<std::uint16_t, 64> mixed {};
    std::size_t mixedLen = 0;
    ASSERT_TRUE(genHYSecretKey(key, kRear, mixed, mixedLen));
    EXPECT_EQ(mixedLen, 64u);
    std::array<std::uint8_t, 32> back {};
    std::size_t backLen = 0;
    ASSERT_TRUE(decHYSecretKey(mixed, kRear, back, backLen));
    EXPECT_EQ(backLen, 32u);
    EXPECT_EQ(back, key);
    // The mixed form does not carry the key bytes in the clear.
    int same = 0;
    // Compares each key byte with the high byte of the first word of its pair; fewer than 8 of the
    // 32 may agree.
    for (std::size_t i = 0; i < 32; ++i)
        same += (mixed[2 * i] >> 8) == key[i];
    EXPECT_LT(same, 8);
}

TEST_F(SecretKeysTest, WrongLengthsAreRefusedAndLogged)
{
    categories_test::LogCapture log;
    std::array<std::uint8_t, 31> shortKey {};
    std::array<std::uint16_t, 64> mixed {};
    // 99 is neither 32 nor 64, so finding it unchanged shows that a refused call does not write
    // the length.
    std::size_t len = 99;
    EXPECT_FALSE(genHYSecretKey(shortKey, kRear, mixed, len));
    EXPECT_EQ(len, 99u);
    std::array<std::uint16_t, 63> shortMix {};
    std::array<std::uint8_t, 32> out {};
    EXPECT_FALSE(decHYSecretKey(shortMix, kRear, out, len));
    EXPECT_EQ(len, 99u);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Len Error: Length must 32 bytes");
    EXPECT_EQ(lines[1], "secretKey Error: secretKey must 64 bytes");
}

TEST_F(SecretKeysTest, SettingsComeFromUserDefaults)
{
    auto file = std::filesystem::temp_directory_path()
        / ("categories-defaults-" + std::to_string(::getpid()) + ".plist");
    {
        foundation::UserDefaults defaults(file);
        defaults.setObject(
            foundation::Value("00112233445566778899AABBCCDDEEFF"), "HYSecretKeyUUIDKey");
        // 32 hex digits make the 16 table bytes, and lower case is accepted. The last pair, 0f, is
        // what the checks on mixTable[15] look for.
        defaults.setObject(
            foundation::Value("009e604a6e419cd6a010ed980eea3d8a"), "HYSecretKeyMixTable");
        auto key = sampleKey();
        std::array<std::uint16_t, 64> before {};
        std::size_t len = 0;
        ASSERT_TRUE(genHYSecretKey(key, kRear, before, len));

        applySecretKeySettings(defaults);
        EXPECT_EQ(getRandUUIDKey(), "00112233445566778899AABBCCDDEEFF");
        EXPECT_EQ(SecretKeySettings::current().mixTable[15], 0x0F);
        std::array<std::uint16_t, 64> after {};
        ASSERT_TRUE(genHYSecretKey(key, kRear, after, len));
        // Key and rear bytes are the same in both calls, so only the newly loaded table can
        // account for the difference.
        EXPECT_NE(before, after);

        // Malformed values keep what was there.
        defaults.setObject(foundation::Value("not hex"), "HYSecretKeyUUIDKey");
        // Valid hex but only 2 bytes instead of 16, so the length is checked as well as the
        // digits.
        defaults.setObject(foundation::Value("0011"), "HYSecretKeyMixTable");
        applySecretKeySettings(defaults);
        EXPECT_EQ(getRandUUIDKey(), "00112233445566778899AABBCCDDEEFF");
        EXPECT_EQ(SecretKeySettings::current().mixTable[15], 0x0F);
    }
    // Removed only after the block has ended and `defaults` is destroyed, so the object no longer
    // exists when its file goes.
    std::filesystem::remove(file);
}

TEST_F(SecretKeysTest, SingleDes)
{
    const std::uint8_t plain[8] = { '1', '2', '3', '4', '5', '6', '7', '8' };
    std::array<std::uint8_t, 1024> out {};
    std::size_t len = 0;
    // Eight bytes in give eight bytes out, so no padding is added. The decryption below uses only
    // the first eight characters of this key and still recovers the text, so the rest has no
    // effect.
    ASSERT_TRUE(desEncrypt(plain, "keykeykeyEXTRA", out, len));
    ASSERT_EQ(len, 8u);
    const std::uint8_t expected[8] = { 0x19, 0xf2, 0x55, 0x27, 0x92, 0x44, 0x42, 0x08 };
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, expected));

    std::array<std::uint8_t, 1024> back {};
    std::size_t backLen = 0;
    ASSERT_TRUE(
        desDecrypt(std::span<const std::uint8_t>(out.data(), len), "keykeyke", back, backLen));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 8, plain));

    // Input that is not a whole number of 8-byte blocks is refused rather than padded.
    const std::uint8_t seven[7] = {};
    EXPECT_FALSE(desEncrypt(seven, "k", out, len));
    // 1032 is 129 whole blocks, so the refusal comes from the 1024-byte output being too small,
    // not from the block rule. The 1024-byte input below just fits.
    std::vector<std::uint8_t> tooLong(1032);
    EXPECT_FALSE(desEncrypt(tooLong, "k", out, len));
    std::vector<std::uint8_t> exactlyFull(1024);
    EXPECT_TRUE(desEncrypt(exactlyFull, "k", out, len));
    EXPECT_EQ(len, 1024u);
}

}  // namespace
