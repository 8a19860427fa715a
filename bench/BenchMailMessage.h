// The HTML mail of the mail benchmarks: about `htmlBytes` of table rows in Chinese with links,
// and three inline pictures of `pictureBytes` each (base64 of a fixed pattern).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// Builds a whole MIME mail as one string: the HTML body is grown to size first, then wrapped in
// nested multiparts, and each picture part is filled by base64Lines. Nothing is random, so equal
// arguments give the same bytes on each run.
inline std::string base64Lines(std::size_t bytes, int seed)
{
    static constexpr char kAlphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of four, so no "=" padding is needed: 100 bytes give 136
    // characters, which decode to 102.
    std::size_t characters = (bytes + 2) / 3 * 4;
    for (std::size_t i = 0; i < characters; ++i) {
        // 7 shares no factor with 64, so the pattern passes through the whole alphabet before
        // repeating; the seed only shifts where it starts.
        out += kAlphabet[(i * 7 + static_cast<std::size_t>(seed) * 13) % 64];
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out + "\r\n";
}

// About `htmlBytes` of table rows and three inline pictures of `pictureBytes` each.
inline std::string mailMessage(std::size_t htmlBytes, std::size_t pictureBytes, std::string_view to)
{
    std::string html = "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style>"
                       "</head><body><table width=\"100%\">";
    // The size is checked before each row, so the body ends up to one row past htmlBytes, plus the
    // closing markup.
    for (int i = 0; html.size() < htmlBytes; ++i)
        html += "<tr><td style=\"color:#333\">第 " + std::to_string(i)
            + " 行：季度会议纪要 &amp; <b>重点</b> <a href=\"https://orbalt.test/"
            + std::to_string(i) + "\">链接</a></td></tr>\r\n";
    html += "</table><p><img src=\"cid:p1@orbalt.test\"><img src=\"cid:p2@orbalt.test\">"
            "<img src=\"cid:p3@orbalt.test\"></p></body></html>\r\n";
    std::string out = "From: =?UTF-8?B?5byg5LiJ?= <zs@orbalt.test>\r\nTo: " + std::string(to)
        + "\r\nSubject: =?UTF-8?B?5Lya6K6u57qq6KaB?=\r\n"
          "Date: Sun, 13 Dec 2026 10:00:00 +0800\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
          "--r\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
          "--a\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\n季度会议纪要\r\n"
          "--a\r\nContent-Type: text/html; charset=utf-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + html + "--a--\r\n";
    // The Content-IDs p1 to p3 must match the cid: links in the HTML. Each part ends in CRLF, so
    // the next boundary starts its own line.
    for (int i = 1; i <= 3; ++i)
        out += "--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: inline; filename=\"p"
            + std::to_string(i) + ".png\"\r\nContent-ID: <p" + std::to_string(i)
            + "@orbalt.test>\r\n\r\n" + base64Lines(pictureBytes, i);
    out += "--r--\r\n";
    return out;
}

}  // namespace bench
