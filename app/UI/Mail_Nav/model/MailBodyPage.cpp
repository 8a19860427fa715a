// Builds the body page's text: one sanitiser pass and two string builds of the page. The
// viewer runs it on a global queue, once per opened message; the benches call it directly.
#include "app/UI/Mail_Nav/model/MailBodyPage.h"

#include "app/Categories/CrypoUtil.h"
#include "app/common/NoScriptPage.h"
#include "platform/foundation/Json.h"
#include "platform/mail/HtmlSanitizer.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mailbody {

namespace {

constexpr std::string_view kCidPrefix = "cid:";
constexpr std::string_view kXMailcorePrefix = "x-mailcore-image:";
// Limit for the longer side of a thumbnail.
constexpr int kThumbnailPixels = 500;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: std::tolower is undefined for a negative char, which bytes of UTF-8
        // text can be.
        if (std::tolower(static_cast<unsigned char>(text[i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string pictureAddressPrefix()
{
    return std::string(kPictureScheme) + "://";
}

// Percent-decoding for the Content-ID of a cid: address.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both characters after the "%" must exist and be hex digits, which also keeps std::stoi
        // from throwing. "a%40b" becomes "a@b", while a cut "%4" at the end or a "%zz" is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()
            && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Scripts are taken out of the finished page, so the pass covers the style sheet and the wrapper
// as well as the body. The image addresses are passed on as the sanitiser listed them.
Page pageOf(mail::SanitizedHtml clean)
{
    std::string page;
    page.reserve(clean.html.size() + 256);
    page += "<html><head><style>";
    page += kStyleSheet;
    page += "</style></head><body>";
    page += clean.html;
    page += "</body></html>";
    return { noscript::withoutScripts(page), std::move(clean.inlineImageUrls) };
}

}  // namespace

Page buildPage(std::string_view bodyHtml)
{
    return pageOf(mail::sanitizeHtml(bodyHtml));
}

std::optional<Page> buildPage(std::string_view bodyHtml, const mail::ShouldStop& shouldStop)
{
    std::optional<mail::SanitizedHtml> clean = mail::sanitizeHtml(bodyHtml, shouldStop);
    // The sanitiser returned no result, so no partial page is built.
    if (!clean)
        return std::nullopt;
    return pageOf(std::move(*clean));
}

// Writes the viewport line and the quote style before each "</head>" of the first page. A page
// without that tag comes back unchanged.
std::string secondPass(std::string_view firstPage)
{
    static const std::string replacement
        = std::string("<meta name=\"viewport\" content=\" initial-scale=1.000000, "
                      "minimum-scale=0.1, maximum-scale=2.0, user-scalable=yes\">")
        + "<style>" + kQuoteRule + "</style></head>";
    constexpr std::string_view kHeadEnd = "</head>";
    std::string out;
    out.reserve(firstPage.size() + replacement.size());
    std::size_t from = 0;
    // The search runs over firstPage and not over the output, so the "</head>" that ends the
    // replacement is never found again.
    for (std::size_t at = firstPage.find(kHeadEnd); at != std::string_view::npos;
         at = firstPage.find(kHeadEnd, from)) {
        out.append(firstPage.substr(from, at - from));
        out += replacement;
        from = at + kHeadEnd.size();
    }
    out.append(firstPage.substr(from));
    return out;
}

std::string pictureHash(const PictureKey& key)
{
    // Each field with its length, so no two keys give the same text.
    std::string text;
    // Account "ab" with folder "c" starts as "2:ab;1:c;", while "a" with "bc" starts as
    // "1:a;2:bc;". Joined without lengths, both would read "abc". The order of the fields is part
    // of the hash: changing it changes the file names and addresses.
    for (const std::string& field : { key.account, key.folder, std::to_string(key.uidValidity),
             std::to_string(key.uid), key.partID }) {
        text += std::to_string(field.size());
        text += ':';
        text += field;
        text += ';';
    }
    // The digest reads up to a NUL; no field of a real key holds one, and a cut key still
    // names a file only of this message's folder by its hash.
    return CrypoUtil::SHADigestWithSrc(text);
}

std::string pictureFileName(const PictureKey& key)
{
    // The file name and the picture's address carry the same hash, so one can be matched to the
    // other without the key.
    return pictureHash(key) + ".jpg";
}

std::string pictureAddress(const PictureKey& key)
{
    return pictureAddressPrefix() + pictureHash(key);
}

std::optional<std::string> hashOfPictureAddress(std::string_view url)
{
    const std::string prefix = pictureAddressPrefix();
    if (!startsWithNoCase(url, prefix))
        return std::nullopt;
    std::string_view rest = url.substr(prefix.size());
    // The engine may add a trailing slash to an address with only a host.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    // The rest must be 64 hex digits and nothing else, the length of a 256-bit digest in hex. A
    // further path, a query or a dot therefore gives nullopt.
    if (rest.size() != 64)
        return std::nullopt;
    std::string hash;
    for (char c : rest) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Lower-cased so that addresses differing only in letter case give the same hash.
        hash += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hash;
}

bool isCidUrl(std::string_view url)
{
    return startsWithNoCase(url, kCidPrefix);
}

bool isXMailcoreImageUrl(std::string_view url)
{
    return startsWithNoCase(url, kXMailcorePrefix);
}

const mail::Part* partForImageUrl(const mail::ImapMessage& message, std::string_view url)
{
    // Only the cid: form is percent-decoded, so "cid:logo%40mail" looks for the Content-ID
    // "logo@mail". The other form's ID is used as it stands. An address of neither kind names no
    // part and gives nullptr.
    if (isCidUrl(url))
        return message.partForContentID(percentDecoded(url.substr(kCidPrefix.size())));
    if (isXMailcoreImageUrl(url))
        return message.partForUniqueID(url.substr(kXMailcorePrefix.size()));
    return nullptr;
}

// Builds a script that gives the first img whose src starts with url the new address and returns
// true, or returns false when there is none. One run changes one image, so a picture shown twice
// needs two runs. The load listener is attached before src is set, so that it is in place when the
// new picture loads, and it fires once. An empty loadHandler attaches none.
std::string replaceImageSrcScript(
    std::string_view url, std::string_view address, std::string_view loadHandler)
{
    foundation::Dictionary info;
    info.set("URLKey", std::string(url));
    info.set("LocalPathKey", std::string(address));
    info.set("LoadHandler", std::string(loadHandler));
    // JSON serves as the script's object literal, so quotes and backslashes in the three strings
    // arrive escaped. The "{}" fallback keeps the script well formed if writing fails.
    std::string json = foundation::Json::write(foundation::Value(std::move(info))).value_or("{}");
    return "(function(info){var images=document.getElementsByTagName('img');"
           "for(var i=0;i<images.length;i++){var src=images[i].getAttribute('src');"
           "if(src&&src.indexOf(info.URLKey)===0){if(info.LoadHandler){images[i]."
           "addEventListener('load',function(){try{window.webkit.messageHandlers"
           "[info.LoadHandler].postMessage('load');}catch(e){}},{once:true});}"
           "images[i].setAttribute('src',info.LocalPathKey);return true;}}return false;})("
        + json + ")";
}

std::optional<foundation::Data> jpegThumbnail(const foundation::Data& bytes)
{
    auto image = ui::Image::decode(bytes);
    if (!image)
        return std::nullopt;
    // Turned before it is measured, so width and height are those of the picture as seen.
    image = image->upright();
    if (!image)
        return std::nullopt;
    int w = image->pixelWidth();
    int h = image->pixelHeight();
    int longer = std::max(w, h);
    // Smaller pictures keep their size. 4000 x 3000 gets the factor 0.125 and becomes 500 x 375.
    if (longer > kThumbnailPixels) {
        double factor = static_cast<double>(kThumbnailPixels) / longer;
        // At least 1 pixel a side: 5000 x 3 gets the factor 0.1, and its height of 0.3 would round
        // to 0.
        double tw = std::max(1.0, std::round(w * factor));
        double th = std::max(1.0, std::round(h * factor));
        image = image->scaledTo({ tw, th }, 1.0);
        if (!image)
            return std::nullopt;
    }
    return image->encodeJPEG(0.8);
}

// Goes by the leading bytes alone, whatever type or name the mail gave the picture. Data too short
// for a signature does not match it, so empty data ends as application/octet-stream.
std::string pictureMimeType(const foundation::Data& bytes)
{
    auto starts = [&](std::initializer_list<int> sig) {
        if (bytes.size() < sig.size())
            return false;
        std::size_t i = 0;
        for (int b : sig) {
            // A negative entry matches any byte.
            if (b >= 0 && bytes[i] != static_cast<std::uint8_t>(b))
                return false;
            ++i;
        }
        return true;
    };
    if (starts({ 0xFF, 0xD8, 0xFF }))
        return "image/jpeg";
    if (starts({ 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A }))
        return "image/png";
    // The four bytes shared by GIF87a and GIF89a.
    if (starts({ 'G', 'I', 'F', '8' }))
        return "image/gif";
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file.
    if (starts({ 'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P' }))
        return "image/webp";
    if (starts({ 'B', 'M' }))
        return "image/bmp";
    return "application/octet-stream";
}

}  // namespace mailbody
