// The cached message both viewer benchmarks open: about 60 KB of HTML table rows with three
// inline pictures, stored in bob's cache (the screen fixture's account) as the engine keeps it
// after a first open: whole, rendered, and its pictures as files. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchHome.h"
#include "bench/BenchMailMessage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/Screen.h"

#include <cstdint>
#include <string>

namespace mailviewerbench {

inline std::string message(std::size_t htmlBytes, std::size_t pictureBytes)
{
    return bench::mailMessage(htmlBytes, pictureBytes, "bob@orbalt.test");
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
