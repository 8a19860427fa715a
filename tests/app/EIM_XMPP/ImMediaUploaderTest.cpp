// The upload's address rule (https unless http to this machine), the link rewrite, the
// multipart body and the picture header reads.
#include "app/EIM_XMPP/ImMediaUploader.h"

#include "app/EIM_XMPP/internal/ImageSize.h"

#include <gtest/gtest.h>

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
        ImMediaUploader::settings().scheme = c.scheme;
        const std::string configured = *c.configured ? std::string(c.configured) + path : "";
        auto url = ImMediaUploader::uploadUrl(configured);
        EXPECT_EQ(url, c.url ? std::optional<std::string>(*c.url + path) : std::nullopt);
    }
    ImMediaUploader::settings() = {};
    EXPECT_EQ(ImMediaUploader::settings().scheme, "https") << "the default";
}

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

TEST(ImMediaUploaderTest, TheBodyCarriesBothFieldsAndTheFilePart)
{
    ImMediaUploader::Upload upload { "1", "a\"b\r\n.png", { 'P', 0, 'Q' }, "image/jpeg" };
    const std::string body = ImMediaUploader::multipartBody("BND", upload);
    const std::string expected = "--BND\r\n"
                                 "Content-Disposition: form-data; name=\"newimagetype\"\r\n\r\n"
                                 "1\r\n"
                                 "--BND\r\n"
                                 "Content-Disposition: form-data; name=\"fileName\"\r\n\r\n"
                                 "a\"b\r\n.png\r\n"
                                 "--BND\r\n"
                                 "Content-Disposition: form-data; name=\"a_b__.png\"; "
                                 "filename=\"a_b__.png\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n"
        + std::string("P\0Q", 3) + "\r\n--BND--\r\n";
    EXPECT_EQ(body, expected);
}

foundation::Data bytes(std::initializer_list<int> list)
{
    foundation::Data out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(ImageSizeTest, ReadsTheSizeFromEachKindsHeader)
{
    using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        foundation::Data data;
        Size size;
    };
    foundation::Data png = bytes({ 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I',
        'H', 'D', 'R', 0, 0, 1, 0x2C, 0, 0, 0, 0xC8 });
    foundation::Data pngZero = png;
    pngZero[19] = 0;
    pngZero[18] = 0;
    foundation::Data bmp(26, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 40;
    bmp[22] = 0xF6;  // height -10: a top-down picture
    bmp[23] = bmp[24] = bmp[25] = 0xFF;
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
    }
}

}  // namespace
