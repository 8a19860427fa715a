// The cached message both viewer benchmarks open: about 60 KB of HTML table rows with three
// inline pictures, stored in bob's cache (the screen fixture's account) as the engine keeps it
// after a first open: whole, rendered, and its pictures as files. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/Screen.h"

#include <cstdint>
#include <string>

namespace mailviewerbench {

inline std::string base64Lines(std::size_t bytes, int seed)
{
    static constexpr char kAlphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t characters = (bytes + 2) / 3 * 4;
    for (std::size_t i = 0; i < characters; ++i) {
        out += kAlphabet[(i * 7 + static_cast<std::size_t>(seed) * 13) % 64];
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out + "\r\n";
}

// About `htmlBytes` of table rows and three inline pictures of `pictureBytes` each.
inline std::string message(std::size_t htmlBytes, std::size_t pictureBytes)
{
    std::string html = "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style>"
                       "</head><body><table width=\"100%\">";
    for (int i = 0; html.size() < htmlBytes; ++i)
        html += "<tr><td style=\"color:#333\">第 " + std::to_string(i)
            + " 行：季度会议纪要 &amp; <b>重点</b> <a href=\"https://orbalt.test/"
            + std::to_string(i) + "\">链接</a></td></tr>\r\n";
    html += "</table><p><img src=\"cid:p1@orbalt.test\"><img src=\"cid:p2@orbalt.test\">"
            "<img src=\"cid:p3@orbalt.test\"></p></body></html>\r\n";
    std::string out = "From: =?UTF-8?B?5byg5LiJ?= <zs@orbalt.test>\r\nTo: bob@orbalt.test\r\n"
                      "Subject: =?UTF-8?B?5Lya6K6u57qq6KaB?=\r\n"
                      "Date: Sun, 13 Dec 2026 10:00:00 +0800\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                      "--r\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                      "--a\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n季度会议纪要\r\n"
                      "--a\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + html + "--a--\r\n";
    for (int i = 1; i <= 3; ++i)
        out += "--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: inline; filename=\"p"
            + std::to_string(i) + ".png\"\r\nContent-ID: <p" + std::to_string(i)
            + "@orbalt.test>\r\n\r\n" + base64Lines(pictureBytes, i);
    out += "--r--\r\n";
    return out;
}

struct Fixture {
    std::string data;
    mail::ImapMessage message;
};

// The message stored in bob's cache as the engine keeps it after a first open: whole, rendered,
// and its three pictures as files; the engine made and its account checked.
inline Fixture prepare(std::uint32_t uid, std::size_t htmlBytes, std::size_t pictureBytes)
{
    static const bool once = [] {
        bench::useScratchHome("mail-viewer-bench");
        ui::Screen::setSize({ 375, 667 });
        JTUserInfoManager::installProviders();
        return mailfixture::prepare(mailfixture::Server::Cache);
    }();
    Fixture f;
    if (!once)
        return f;
    f.data = message(htmlBytes, pictureBytes);
    auto parsed = mail::MessageParser::parse(f.data);
    if (!parsed.ok())
        return f;
    f.message.uid = uid;
    f.message.uidValidity = mailfixture::kUidValidity;
    f.message.flags = mail::MessageFlagSeen;
    f.message.size = static_cast<std::uint32_t>(f.data.size());
    f.message.header = parsed.value().header();
    f.message.mainPart = parsed.value().mainPart();
    {
        auto store = mailfixture::openStore();
        if (!store)
            return {};
        store->insertMessages("INBOX", { f.message });
        store->insertBody(mailcache::BodyKind::Message, "INBOX", uid, f.data);
        store->insertBody(
            mailcache::BodyKind::Html, "INBOX", uid, parsed.value().htmlBodyRendering());
        for (int i = 1; i <= 3; ++i) {
            const mail::Part* part = parsed.value().mainPart().partForContentID(
                "p" + std::to_string(i) + "@orbalt.test");
            if (part && part->data)
                (void)store->saveAttachment("INBOX", mailfixture::kUidValidity, uid, part->partID,
                    part->filename, *part->data);
        }
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->hasSession(mailfixture::kUserName)) {
        (void)engine->creatSession(mailfixture::kUserName);
        (void)foundation::RunLoop::main().runUntil(
            [&] { return engine->hasSession(mailfixture::kUserName); }, 10);
    }
    return f;
}

}  // namespace mailviewerbench
