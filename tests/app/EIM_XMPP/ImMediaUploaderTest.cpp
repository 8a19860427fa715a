// The upload's address rule (https unless http to this machine), the link rewrite, the
// multipart form and the picture header reads, from memory and from files.
#include "app/EIM_XMPP/ImMediaUploader.h"

#include "app/EIM_XMPP/internal/ImageSize.h"
#include "tests/app/EIM_XMPP/ThreadReads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ImMediaUploaderTest, TheAddressFollowsTheSchemeAndHttpOnlyReachesThisMachine)
{
    struct Case {
        const char* scheme;
        const char* configured;
        // The address without its path, or nullopt where the upload must be refused.
        std::optional<std::string> url;
    };
    const std::string path = "/pafs/rest/uploadservices/uploadbynewimagetype?newimagetype=4";
    for (const Case& c : {
             Case { "https", "http://files.example:8080", "https://files.example:8080" },
             Case { "https", "http://127.0.0.1:9000", "https://127.0.0.1:9000" },
             Case { "http", "http://127.0.0.1:9000", "http://127.0.0.1:9000" },
             Case { "http", "http://localhost", "http://localhost" },
             Case { "http", "http://files.example:8080", std::nullopt },
             Case { "http", "http://127.0.0.1.evil.example", std::nullopt },
             Case { "ftp", "http://127.0.0.1:9000", std::nullopt },
             Case { "https", "", std::nullopt },
             Case { "https", "http://", std::nullopt },
         }) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.configured);
        // settings() hands out a reference to state shared by the process, so each row overwrites
        // the scheme of the row before.
        ImMediaUploader::settings().scheme = c.scheme;
        // An empty address stays empty; with the path added, that row would test a path without a
        // host instead of a missing setting.
        const std::string configured = *c.configured ? std::string(c.configured) + path : "";
        auto url = ImMediaUploader::uploadUrl(configured);
        EXPECT_EQ(url, c.url ? std::optional<std::string>(*c.url + path) : std::nullopt);
    }
    // Puts the shared settings back, since later tests in this process would otherwise inherit
    // "https" or "ftp" from whichever row ran last.
    ImMediaUploader::settings() = {};
    EXPECT_EQ(ImMediaUploader::settings().scheme, "https") << "the default";
}

// "real/" goes in after the first "original/". With a second "original/" in the link, just the
// text between the two follows, so "x/" stays and "y.jpg" goes. A link without the word comes back
// unchanged.
TEST(ImMediaUploaderTest, TheOriginalLinkPointsAtTheRealFile)
{
    for (const auto& [link, real] : std::vector<std::pair<std::string, std::string>> {
             { "http://h/files/original/abc.jpg", "http://h/files/original/real/abc.jpg" },
             { "http://h/original/x/original/y.jpg", "http://h/original/real/x/" },
             { "http://h/files/abc.jpg", "http://h/files/abc.jpg" },
             { "", "" },
         }) {
        SCOPED_TRACE(link);
        EXPECT_EQ(ImMediaUploader::realOriginalLink(link), real);
    }
}

TEST(ImMediaUploaderTest, TheFormCarriesBothFieldsAndTheFilePart)
{
    // The name holds a quote, a carriage return and a line feed, and its suffix disagrees with the
    // MIME type, which shows that the type is taken from the upload and not worked out from the
    // name.
    ImMediaUploader::Upload upload { "1", "a\"b\r\n.png", "/tmp/x/a.png", 3, "image/jpeg" };
    const auto parts = ImMediaUploader::formParts(upload);
    // The checks below index three parts, so a shorter form must stop the test here.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "newimagetype");
    EXPECT_EQ(parts[0].value, "1");
    EXPECT_TRUE(parts[0].filePath.empty());
    EXPECT_EQ(parts[1].name, "fileName");
    EXPECT_EQ(parts[1].value, "a\"b\r\n.png") << "the field keeps the name as it is";
    EXPECT_TRUE(parts[1].filePath.empty());
    // The quote, the carriage return and the line feed each become one underscore.
    EXPECT_EQ(parts[2].name, "a_b__.png") << "a header parameter may not end early";
    EXPECT_EQ(parts[2].fileName, "a_b__.png");
    EXPECT_EQ(parts[2].mimeType, "image/jpeg");
    EXPECT_EQ(parts[2].filePath, "/tmp/x/a.png") << "streamed from the file";
    EXPECT_EQ(parts[2].fileSize, 3u);
    EXPECT_TRUE(parts[2].value.empty());
}

// Takes ints so that hex bytes and character literals can share a list; the cast keeps the low
// eight bits of each.
foundation::Data bytes(std::initializer_list<int> list)
{
    foundation::Data out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Gives each test a folder of its own that is made before it and removed after it, whether it
// passed or not.
class ImageSizeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("imagesize-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // With an error code the removal doesn't throw, so a failed cleanup can't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // `data` written to a file of the test folder; its path.
    std::string file(const std::string& name, const foundation::Data& data = {})
    {
        const auto path = dir_ / name;
        // The unnamed stream is closed at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(ImageSizeTest, ReadsTheSizeFromEachKindsHeader)
{
    using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        foundation::Data data;
        Size size;
    };
    // PNG stores width and height as big-endian 32-bit numbers from byte 16: 0x012C is 300 and
    // 0xC8 is 200. Cutting at 20 bytes leaves the width but no height.
    foundation::Data png = bytes({ 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I',
        'H', 'D', 'R', 0, 0, 1, 0x2C, 0, 0, 0, 0xC8 });
    foundation::Data pngZero = png;
    // Clears 0x2C and then the 1 before it, which makes the width zero; a zero side counts as no
    // size.
    pngZero[19] = 0;
    pngZero[18] = 0;
    foundation::Data bmp(26, 0);
    // 26 bytes end exactly after the height field, so no more of the header may be needed. BMP
    // numbers are little-endian.
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 40;
    bmp[22] = 0xF6;  // height -10: a top-down picture
    bmp[23] = bmp[24] = bmp[25] = 0xFF;
    // GIF sides are little-endian 16-bit numbers. In the JPEG row the first segment's length, 4,
    // counts its own two bytes, so the frame header follows two bytes later and holds height 0x40
    // before width 0x80. A length of 1 is impossible, as it can't even cover itself.
    for (const Case& c : {
             Case { "Png", png, Size { { 300, 200 } } },
             Case { "PngCutShort", foundation::Data(png.begin(), png.begin() + 20), std::nullopt },
             Case { "PngOfZeroWidth", pngZero, std::nullopt },
             Case { "Gif", bytes({ 'G', 'I', 'F', '8', '9', 'a', 0x10, 0, 0x20, 0 }),
                 Size { { 16, 32 } } },
             Case { "TopDownBmp", bmp, Size { { 40, 10 } } },
             Case { "Jpeg",
                 bytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 0x40, 0, 0x80,
                     3 }),
                 Size { { 128, 64 } } },
             Case {
                 "JpegWithoutFrame", bytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0 }), std::nullopt },
             Case {
                 "JpegWithBadLength", bytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0, 0 }), std::nullopt },
             Case { "Text", bytes({ 'h', 'e', 'l', 'l', 'o' }), std::nullopt },
             Case { "Empty", {}, std::nullopt },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(im::internal::imagePixelSize(c.data), c.size);
        // The file name has no suffix, so the kind has to be found from the contents.
        const std::string path = file(c.name, c.data);
        EXPECT_EQ(im::internal::imagePixelSizeOfFile(path), c.size) << "from a file";
    }
    EXPECT_EQ(im::internal::imagePixelSizeOfFile(file("x") + ".missing"), std::nullopt);
    EXPECT_EQ(im::internal::imagePixelSizeOfFile(""), std::nullopt);
}

using imtest::threadReadBytes;

TEST_F(ImageSizeTest, AFileIsMeasuredFromItsHeaderAlone)
{
    // A JPEG whose frame header follows a 60 KB metadata segment, then 8 MB of picture data.
    foundation::Data jpeg = bytes({ 0xFF, 0xD8, 0xFF, 0xE1, 0xEA, 0x62 });
    jpeg.resize(jpeg.size() + 0xEA60, 0);
    // Marker 0xC2 is a progressive frame, where the earlier table uses 0xC0. Height 0x0258 is 600
    // and width 0x0320 is 800.
    for (int b : { 0xFF, 0xC2, 0, 11, 8, 0x02, 0x58, 0x03, 0x20, 3 })
        jpeg.push_back(static_cast<std::uint8_t>(b));
    jpeg.resize(jpeg.size() + (8u << 20), 0x55);
    const std::string path = file("large.jpg", jpeg);
    // Taken after the file is written and right before the call, so the difference holds little
    // besides the measuring itself.
    const std::uint64_t before = threadReadBytes();
    const auto size = im::internal::imagePixelSizeOfFile(path);
    const std::uint64_t read = threadReadBytes() - before;
    EXPECT_EQ(size, (std::optional<std::pair<std::uint32_t, std::uint32_t>> { { 800, 600 } }));
    // The /proc read itself counts too; either is far below the 60 KB skipped.
    EXPECT_LT(read, 4096u) << "only the header is read";
}

}  // namespace
