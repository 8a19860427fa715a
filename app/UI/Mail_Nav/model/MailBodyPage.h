// The message body as a page for the viewer's web view, built as text: the mail's HTML goes
// through the sanitiser, into the page template with its style sheet, behind the no-script
// policy. The viewer loads the page once, with the viewport and the quote rule that
// secondPass() adds.
// Inline pictures reach the page through the app's own scheme, by an address that is a hash
// of the message part, never a file path. Pure functions; any thread. The page costs time and
// memory linear in the body (a 12 MB log: about a second), so the viewer builds it off
// the main thread (MailPageBuilder).
#pragma once

#include "platform/foundation/Value.h"
#include "platform/mail/HtmlSanitizer.h"
#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailbody {

// The scheme the viewer registers for inline pictures: "orbalt-mailpic://<64 hex digits>".
inline constexpr const char* kPictureScheme = "orbalt-mailpic";
inline constexpr const char* kStyleSheet
    = "body {font-family: Helvetica;font-size: 14px;word-wrap: break-word;"
      "-webkit-text-size-adjust:none;-webkit-nbsp-mode: space;}pre {white-space: pre-wrap;}";
inline constexpr const char* kQuoteRule
    = "blockquote{margin:0; padding:0 0 0 5px; border-left:2px solid #ddd;}";
// The page measured by the app's own script: [width, height] of its content in CSS pixels,
// the body's margins included (the document's own height never falls below the view's).
inline constexpr const char* kMeasureScript
    = "(function(){var b=document.body;if(!b)return[0,0];var s=getComputedStyle(b);"
      "return[document.documentElement.scrollWidth,Math.ceil(b.getBoundingClientRect().bottom"
      "+window.scrollY+parseFloat(s.marginBottom||0))];})()";
// The message handler a swapped picture reports its load to, so the page is measured again.
inline constexpr const char* kPictureLoadHandler = "orbaltMailPicture";

struct Page {
    std::string html;  // the first load's text, policy in front
    // cid: and x-mailcore-image: picture addresses as they stand in the page, in document order.
    std::vector<std::string> inlineImageUrls;
};

// The first load: the sanitised body in the template behind the no-script policy.
[[nodiscard]] Page buildPage(std::string_view bodyHtml);
// The same page, asking `shouldStop` while the body is cleaned (see mail::sanitizeHtml):
// nullopt once it answered true.
[[nodiscard]] std::optional<Page> buildPage(
    std::string_view bodyHtml, const mail::ShouldStop& shouldStop);
// The second load: `firstPage` with every "</head>" (literal) preceded by the viewport element
// at initial scale 1 and the quote rule.
[[nodiscard]] std::string secondPass(std::string_view firstPage);

// Names one inline picture part: distinct messages and parts never share a name.
struct PictureKey {
    std::string account;
    std::string folder;
    std::uint32_t uidValidity = 0;
    std::uint32_t uid = 0;
    std::string partID;
};
// 64 lower-case hexadecimal digits (SHA-256 of the key's fields).
[[nodiscard]] std::string pictureHash(const PictureKey& key);
// The file in the temporary folder: the hash with ".jpg".
[[nodiscard]] std::string pictureFileName(const PictureKey& key);
// The address the page shows the picture by.
[[nodiscard]] std::string pictureAddress(const PictureKey& key);
// The hash an address of kPictureScheme names; nullopt for anything else (other schemes,
// paths, anything but 64 hexadecimal digits), so a page can never name another file.
[[nodiscard]] std::optional<std::string> hashOfPictureAddress(std::string_view url);

[[nodiscard]] bool isCidUrl(std::string_view url);
[[nodiscard]] bool isXMailcoreImageUrl(std::string_view url);
// The part a picture address of the page names (by Content-ID for cid:, by unique id for
// x-mailcore-image:); null when it names none.
[[nodiscard]] const mail::Part* partForImageUrl(
    const mail::ImapMessage& message, std::string_view url);

// The app's script that points the first picture whose src begins with `url` at `address`;
// it answers true when it found one. With `loadHandler`, the picture posts "load" to that
// message handler once it has loaded.
[[nodiscard]] std::string replaceImageSrcScript(
    std::string_view url, std::string_view address, std::string_view loadHandler = {});

// A JPEG of at most 500 pixels on the longer side, orientation applied; nullopt when the bytes
// are no picture we read.
[[nodiscard]] std::optional<foundation::Data> jpegThumbnail(const foundation::Data& bytes);
// The MIME type of picture bytes by their signature ("image/jpeg", "image/png", "image/gif",
// "image/webp", "image/bmp"); "application/octet-stream" otherwise.
[[nodiscard]] std::string pictureMimeType(const foundation::Data& bytes);

}  // namespace mailbody
