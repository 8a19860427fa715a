/*
 * Checks the digest functions and the AES helpers against fixed answers, against each other and on
 * bad input. Binary input goes through one small conversion helper that keeps zero bytes. Failures
 * are expected as an empty optional, so a result is asserted before it is dereferenced.
 */
#include "app/Categories/CrypoUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using foundation::Data;

namespace {

// Copies the whole range of the view, embedded zeros included.
Data bytes(std::string_view s)
{
    return Data(s.begin(), s.end());
}

TEST(CrypoUtilTest, Digests)
{
    EXPECT_EQ(CrypoUtil::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CrypoUtil::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Up to the first zero character.
    EXPECT_EQ(CrypoUtil::md5(std::string_view("abc\0def", 7)), CrypoUtil::md5("abc"));
    EXPECT_EQ(md5Value("abc"), CrypoUtil::md5("abc"));
    // All seven bytes count here, so the digest differs from that of "abc".
    EXPECT_EQ(CrypoUtil::md5WithData(bytes(std::string_view("abc\0def", 7))),
        "a5e4d5963ae44c1f4bfb37b1a3d55a3c");
    EXPECT_EQ(CrypoUtil::SHADigestWithSrc("abc"),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 32 digest bytes make 64 hex digits, for empty input too.
    EXPECT_EQ(CrypoUtil::SHADigestWithSrc("").size(), 64u);
}

TEST(CrypoUtilTest, FileDigest)
{
    // The process id keeps runs at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path()
        / ("categories-md5-" + std::to_string(::getpid()) + ".bin");
    std::string content(5000, 'x');
    // A zero in the middle shows that the file digest does not stop there, as the text digest
    // does.
    content[1234] = '\0';
    {
        // The stream must close at the end of this block, so that the content is on disk before it
        // is hashed.
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    EXPECT_EQ(CrypoUtil::file_md5(path.string()), CrypoUtil::md5WithData(bytes(content)));
    std::filesystem::remove(path);
    EXPECT_EQ(CrypoUtil::file_md5(path.string()), std::nullopt);
}

TEST(CrypoUtilTest, AesRoundTripsAndKnownAnswer)
{
    // AES-128-CBC, key "0123456789abcdef", zero IV, PKCS7: one full padding block after 16 bytes.
    auto sealed = HYAES256EncryptWithKey(bytes("sixteen byte msg"), "0123456789abcdef");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(CrypoUtil::md5WithData(*sealed),
        CrypoUtil::md5WithData(Data { 0xb4, 0xde, 0x8e, 0xda, 0x82, 0xf4, 0x3d, 0xa7, 0xc1, 0xd6,
            0x6a, 0x92, 0xcc, 0xca, 0xfd, 0x0d, 0x19, 0xa0, 0x51, 0x1f, 0x65, 0x0e, 0x85, 0x29,
            0x23, 0x23, 0xe0, 0x41, 0x5a, 0x84, 0x9a, 0x8c }));
    EXPECT_EQ(HYAES256DecryptWithKey(*sealed, "0123456789abcdef"), bytes("sixteen byte msg"));

    // The keys and IVs are deliberately not 16 bytes long, and the empty text still has to come
    // back as empty data.
    struct Case {
        std::string plain;
        std::string key;
        std::string iv;
    } cases[] = {
        { "", "k", "" },
        { "中文 text", "短", "iv" },
        { std::string(1000, 'a'), "a key longer than thirty-two bytes in all", "x" },
    };
    for (const Case& c : cases) {
        auto e = HYAES256EncryptWithKey(bytes(c.plain), c.key, c.iv);
        ASSERT_TRUE(e);
        // Padding fills the last block: 1000 bytes become 1008.
        EXPECT_EQ(e->size() % 16, 0u);
        EXPECT_EQ(HYAES256DecryptWithKey(*e, c.key, c.iv), bytes(c.plain));
    }
    // Only the first 16 key bytes count.
    auto a = HYAES256EncryptWithKey(bytes("x"), "0123456789abcdefAAAA");
    auto b = HYAES256EncryptWithKey(bytes("x"), "0123456789abcdefBBBB");
    EXPECT_EQ(a, b);
    // An IV changes the cipher text.
    EXPECT_NE(
        HYAES256EncryptWithKey(bytes("x"), "k", "iv1"), HYAES256EncryptWithKey(bytes("x"), "k"));
}

TEST(CrypoUtilTest, AesDecryptionFailuresAreNullopt)
{
    auto sealed = HYAES256EncryptWithKey(bytes("secret message"), "right key");
    ASSERT_TRUE(sealed);
    // The 14-byte message seals to 16 bytes, so dropping one leaves an incomplete block.
    Data truncated(sealed->begin(), sealed->end() - 1);
    EXPECT_EQ(HYAES256DecryptWithKey(truncated, "right key"), std::nullopt);
    EXPECT_EQ(HYAES256DecryptWithKey(Data(5, 1), "right key"), std::nullopt);
    // A wrong key can by chance produce valid padding, so the result may be empty or garbage; it
    // only must not be the original text.
    auto wrong = HYAES256DecryptWithKey(*sealed, "wrong key");
    EXPECT_NE(wrong, std::optional<Data>(bytes("secret message")));
}

}  // namespace
