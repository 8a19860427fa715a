// The body page's text as the viewer hands it to the web view, and the names and addresses of
// inline pictures.
#include "app/UI/Mail_Nav/model/MailBodyPage.h"

#include "app/common/NoScriptPage.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The page is compared byte for byte, so the order here is part of the contract: the policy stands
// before the html tag itself, ahead of any markup that could load something. Tests append the body
// and the closing tags to this text.
const std::string kHead = std::string(noscript::kPolicy) + "<html><head><style>"
    + mailbody::kStyleSheet + "</style></head><body>";
// The space before initial-scale is part of the expected text; dropping it fails the exact
// comparisons below.
const std::string kViewport = "<meta name=\"viewport\" content=\" initial-scale=1.000000, "
                              "minimum-scale=0.1, maximum-scale=2.0, user-scalable=yes\">";
// The quote rule comes in a style element of its own because the second pass inserts it into a
// finished page, after the first style sheet has been closed.
const std::string kQuoteStyle = std::string("<style>") + mailbody::kQuoteRule + "</style>";

TEST(MailBodyPageTest, PlainBodyGoesIntoTheTemplateBehindThePolicy)
{
    // The input is a bare fragment, so the html, head and body tags in the result come from the
    // template alone.
    mailbody::Page page = mailbody::buildPage("<p>Hello <b>Bob</b></p>");
    EXPECT_EQ(page.html, kHead + "<p>Hello <b>Bob</b></p></body></html>");
    EXPECT_TRUE(page.inlineImageUrls.empty());
}

TEST(MailBodyPageTest, SecondPassAddsTheViewportAndTheQuoteRule)
{
    mailbody::Page page = mailbody::buildPage("<blockquote>quoted</blockquote>");
    // The second pass takes the finished page, not the mail's body. It puts its text directly
    // before the head's end tag, viewport first and quote style after it, and leaves the rest as
    // it was.
    std::string second = mailbody::secondPass(page.html);
    EXPECT_EQ(second,
        std::string(noscript::kPolicy) + "<html><head><style>" + mailbody::kStyleSheet + "</style>"
            + kViewport + kQuoteStyle
            + "</head><body><blockquote>quoted</blockquote></body></html>");
}

TEST(MailBodyPageTest, SecondPassReplacesEveryHeadEnd)
{
    // The input is not even a page, which shows the pass to be plain text replacement: each head
    // end tag gets the same insertion, and text without one comes back unchanged.
    std::string second = mailbody::secondPass("a</head>b</head>c");
    EXPECT_EQ(
        second, "a" + kViewport + kQuoteStyle + "</head>b" + kViewport + kQuoteStyle + "</head>c");
    EXPECT_EQ(mailbody::secondPass("no head end"), "no head end");
}

TEST(MailBodyPageTest, HostileMarkupLeavesNothingThatRunsOrFetches)
{
    // Each element pairs something that must go with something that must stay. The remote picture,
    // for example, loses its src and onerror but keeps its alt text.
    const std::string hostile
        = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1:9/r\">"
          "<script>document.title='owned'</script></head><body>"
          "<p style=\"background:url(http://127.0.0.1:9/css)\">styled</p>"
          "<img src=\"http://127.0.0.1:9/remote.png\" alt=\"remote picture\" "
          "onerror=\"document.title='owned'\">"
          "<a href=\"javascript:document.title='owned'\">bad link</a>"
          "<a href=\"http://example.org/page\">good link</a>"
          "<iframe src=\"http://127.0.0.1:9/frame\"></iframe>"
          "<img src=\"cid:logo@x\" alt=\"logo\"></body></html>";
    mailbody::Page page = mailbody::buildPage(hostile);
    // The search covers the whole page, template included. The policy and the style sheet must
    // therefore be free of these strings too; a url( added to the style sheet would fail here.
    for (const char* gone :
        { "<script", "onerror", "javascript:", "refresh", "<iframe", "127.0.0.1", "url(" }) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(page.html.find(gone), std::string::npos);
    }
    // Filtering works on attributes as well as whole elements: the link with the script address
    // loses its href but keeps its words, and the styled paragraph keeps its text.
    for (const char* kept : { "alt=\"remote picture\"", "href=\"http://example.org/page\"",
             "src=\"cid:logo@x\"", "bad link", "styled" }) {
        SCOPED_TRACE(kept);
        EXPECT_NE(page.html.find(kept), std::string::npos);
    }
    // Calling rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(page.html.rfind(noscript::kPolicy, 0), 0u) << "the policy comes first";
    // The remote picture is not listed; the list holds just the addresses that name parts of the
    // mail itself.
    EXPECT_EQ(page.inlineImageUrls, std::vector<std::string> { "cid:logo@x" });
}

TEST(MailBodyPageTest, InlinePicturesAreListedInDocumentOrder)
{
    // The list has one entry per picture element, so cid:b appears twice, while the http picture
    // between them is passed over.
    mailbody::Page page = mailbody::buildPage("<img src=\"x-mailcore-image:1.3\">"
                                              "<img src=\"cid:b\"><img src=\"http://h/p.png\">"
                                              "<img src=\"cid:a\"><img src=\"cid:b\">");
    EXPECT_EQ(page.inlineImageUrls,
        (std::vector<std::string> { "x-mailcore-image:1.3", "cid:b", "cid:a", "cid:b" }));
}

TEST(MailBodyPageTest, PictureNamesDifferForEveryFieldOfTheKey)
{
    const mailbody::PictureKey base { "bob@orbalt.test", "INBOX", 7, 42, "1.2" };
    std::vector<mailbody::PictureKey> keys { base };
    // Each change starts from a fresh copy of the base key, so the changes do not pile up and a
    // clash points at the field that was left out of the name.
    auto changed = [&](auto change) {
        mailbody::PictureKey key = base;
        change(key);
        keys.push_back(key);
    };
    changed([](auto& k) { k.account = "alice@orbalt.test"; });
    changed([](auto& k) { k.folder = "Sent Messages"; });
    changed([](auto& k) { k.uidValidity = 8; });
    changed([](auto& k) { k.uid = 43; });
    changed([](auto& k) { k.partID = "1.3"; });
    // Fields that run into each other must not give the same text.
    changed([](auto& k) {
        k.account = "bob@orbalt.testI";
        k.folder = "NBOX";
    });
    std::set<std::string> names;
    for (const auto& key : keys) {
        std::string name = mailbody::pictureFileName(key);
        // The name is 64 hash digits plus the four characters of .jpg. This has to be an ASSERT,
        // because substr(64) throws on a shorter name.
        ASSERT_EQ(name.size(), 64u + 4u) << name;
        EXPECT_EQ(name.substr(64), ".jpg");
        // The first character outside the lower-case hex digits is the dot at index 64, so all 64
        // before it are such digits.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u);
        names.insert(name);
    }
    // The set drops repeats, so equal sizes mean that the seven keys gave seven different names.
    EXPECT_EQ(names.size(), keys.size());
    EXPECT_EQ(mailbody::pictureFileName(base), mailbody::pictureFileName(base));
}

TEST(MailBodyPageTest, OnlyAHashAddressOfTheSchemeNamesAPicture)
{
    const mailbody::PictureKey key { "bob@orbalt.test", "INBOX", 7, 42, "1.2" };
    const std::string hash = mailbody::pictureHash(key);
    EXPECT_EQ(mailbody::pictureAddress(key), "orbalt-mailpic://" + hash);
    EXPECT_EQ(mailbody::hashOfPictureAddress(mailbody::pictureAddress(key)), hash);
    // One slash after the hash is accepted and left out of the result.
    EXPECT_EQ(mailbody::hashOfPictureAddress(mailbody::pictureAddress(key) + "/"), hash);
    std::string upper = hash;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-case digits are folded to lower case, so the result equals the hash used in the file
    // name.
    EXPECT_EQ(mailbody::hashOfPictureAddress("orbalt-mailpic://" + upper), hash);
    // Each entry breaks one rule: a path instead of digits, 63 digits, 65 digits, the right length
    // ending in a non-hex g, another scheme, or a scheme without its two slashes.
    for (const std::string& bad :
        { std::string("orbalt-mailpic://../../etc/passwd"), "orbalt-mailpic://" + hash.substr(1),
            "orbalt-mailpic://" + hash + "0", "orbalt-mailpic://" + hash.substr(0, 63) + "g",
            "file:///tmp/" + hash + ".jpg", "orbalt-mailpic:" + hash, std::string("") }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mailbody::hashOfPictureAddress(bad), std::nullopt);
    }
}

TEST(MailBodyPageTest, PictureAddressesFindTheirParts)
{
    mail::ImapMessage message;
    message.mainPart.kind = mail::PartKind::Multipart;
    mail::Part html;
    // Both IDs hold the same value, so the x-mailcore-image cases pass whichever of the two the
    // lookup compares.
    html.partID = html.uniqueID = "1";
    html.mimeType = "text/html";
    mail::Part logo;
    logo.partID = logo.uniqueID = "2";
    logo.mimeType = "image/png";
    logo.contentID = "logo@x";
    mail::Part photo;
    photo.partID = photo.uniqueID = "3";
    photo.mimeType = "image/jpeg";
    message.mainPart.children = { html, logo, photo };

    struct Case {
        const char* url;
        const char* partID;  // null: none
    };
    // The scheme matches in any letter case and %40 is decoded to @ before the content ID is
    // compared. An http address or a bare ID finds nothing, even though it ends in logo@x.
    for (Case c : { Case { "cid:logo@x", "2" }, Case { "CID:logo@x", "2" },
             Case { "cid:logo%40x", "2" }, Case { "x-mailcore-image:3", "3" },
             Case { "cid:missing", nullptr }, Case { "x-mailcore-image:9", nullptr },
             Case { "http://h/logo@x", nullptr }, Case { "logo@x", nullptr } }) {
        SCOPED_TRACE(c.url);
        const mail::Part* part = mailbody::partForImageUrl(message, c.url);
        // The case must end here, since comparing a string with a null char pointer is undefined.
        if (!c.partID) {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->partID, c.partID);
    }
}

TEST(MailBodyPageTest, ReplaceScriptCarriesTheAddressesAsJson)
{
    std::string script
        = mailbody::replaceImageSrcScript("cid:a'\"</script>", "orbalt-mailpic://ab", "handler");
    // The double quote inside the address has to come out as \" or it would end the JSON string
    // early; the single quote needs no escape there.
    EXPECT_NE(script.find(R"({"URLKey":"cid:a'\"</script>","LocalPathKey":"orbalt-mailpic://ab",)"
                          R"("LoadHandler":"handler"})"),
        std::string::npos)
        << script;
    // The script is a function expression that receives the JSON object as info.
    EXPECT_EQ(script.rfind("(function(info){", 0), 0u);
}

TEST(MailBodyPageTest, ThumbnailsKeepAtMost500PixelsOnTheLongerSide)
{
    struct Case {
        int w, h;
        int tw, th;
    };
    // The longer side is scaled to 500 and the other follows, rounded to the nearest pixel: for
    // 300x900, 300 * 500 / 900 = 166.7 gives 167. A 100x50 picture is not enlarged.
    for (Case c : { Case { 1200, 600, 500, 250 }, Case { 300, 900, 167, 500 },
             Case { 100, 50, 100, 50 }, Case { 500, 500, 500, 500 } }) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ui::Image picture(c.w, c.h);
        // The thumbnail function takes encoded bytes, so the blank picture is encoded first. Going
        // in as PNG also shows that the result is JPEG whatever came in.
        auto png = picture.encodePNG();
        ASSERT_TRUE(png);
        auto jpeg = mailbody::jpegThumbnail(*png);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(mailbody::pictureMimeType(*jpeg), "image/jpeg");
        auto back = ui::Image::decode(*jpeg);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelWidth(), c.tw);
        EXPECT_EQ(back->pixelHeight(), c.th);
    }
    // Bytes that do not decode as a picture give no value rather than an empty thumbnail.
    EXPECT_EQ(mailbody::jpegThumbnail(foundation::Data { 'n', 'o', 'p', 'e' }), std::nullopt);
}

TEST(MailBodyPageTest, PictureTypesComeFromTheBytes)
{
    struct Case {
        foundation::Data bytes;
        const char* type;
    };
    // The four bytes between RIFF and WEBP are arbitrary and do not hinder the match. Text such as
    // an svg tag, and data with no bytes at all, fall back to the general binary type.
    for (const Case& c : { Case { { 0xFF, 0xD8, 0xFF, 0xE0 }, "image/jpeg" },
             Case { { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0 }, "image/png" },
             Case { { 'G', 'I', 'F', '8', '9', 'a' }, "image/gif" },
             Case { { 'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P' }, "image/webp" },
             Case { { '<', 's', 'v', 'g' }, "application/octet-stream" },
             Case { {}, "application/octet-stream" } }) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(mailbody::pictureMimeType(c.bytes), c.type);
    }
}

}  // namespace
