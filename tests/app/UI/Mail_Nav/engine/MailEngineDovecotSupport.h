// The engine against the mail layer's real clients and Dovecot on loopback: the shared
// instance of tests/support/DovecotServer, sessions sent there by the engine's test-host
// settings, the test CA trusted. Network completions are awaited with the main run loop; time
// outs stay on the test clock.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"

#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MailSessionThreads.h"

#include <functional>
#include <string>

namespace mailtest {

// A message with an HTML and text alternative, a GB2312 subject, UTF-8 names, an inline
// picture referenced by cid: and two attachments.
inline std::string richMessage(const std::string& to, const std::string& messageID)
{
    const std::string crlf = "\r\n";
    std::string m;
    auto line = [&](const std::string& l) { m += l + crlf; };
    line("From: =?UTF-8?B?5byg5LiJ?= <bob@orbalt.test>");
    line("To: " + to);
    line("Subject: =?GB2312?B?suLK1NPKvP4=?=");
    line("Date: Sun, 13 Dec 2026 10:00:00 +0000");
    line("Message-ID: <" + messageID + ">");
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed; boundary=\"outer\"");
    line("");
    line("--outer");
    line("Content-Type: multipart/related; boundary=\"rel\"");
    line("");
    line("--rel");
    line("Content-Type: multipart/alternative; boundary=\"alt\"");
    line("");
    line("--alt");
    line("Content-Type: text/plain; charset=utf-8");
    line("Content-Transfer-Encoding: 8bit");
    line("");
    line("Hello from the plain part.");
    line("--alt");
    line("Content-Type: text/html; charset=utf-8");
    line("");
    line("<html><body><p>Hello <b>HTML</b></p><img src=\"cid:pic1@orbalt.test\"></body></html>");
    line("--alt--");
    line("--rel");
    line("Content-Type: image/png");
    line("Content-ID: <pic1@orbalt.test>");
    line("Content-Disposition: inline");
    line("Content-Transfer-Encoding: base64");
    line("");
    line("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
         "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    line("--rel--");
    line("--outer");
    line("Content-Type: text/plain; name=\"=?UTF-8?B?6ZmE5Lu2?=.txt\"");
    line("Content-Disposition: attachment; filename*=UTF-8''%E9%99%84%E4%BB%B6.txt");
    line("Content-Transfer-Encoding: base64");
    line("");
    line("YXR0YWNobWVudCBvbmUK");
    line("--outer");
    line("Content-Type: application/octet-stream; name=\"../../x.bin\"");
    line("Content-Disposition: attachment; filename=\"../../x.bin\"");
    line("Content-Transfer-Encoding: base64");
    line("");
    line("AAECAwQFBgcICQ==");
    line("--outer--");
    return m;
}

inline std::string plainMessage(int n, const std::string& to = "alice@orbalt.test")
{
    return "From: bob@orbalt.test\r\nTo: " + to + "\r\nSubject: note " + std::to_string(n)
        + "\r\nMessage-ID: <note" + std::to_string(n) + "@orbalt.test>\r\n\r\nbody "
        + std::to_string(n) + "\r\n";
}

class DovecotEngineTest : public MailEngineTest {
protected:
    using Variant = testsupport::DovecotServer::Variant;

    void SetUp() override
    {
        dovecot_ = testsupport::DovecotServer::shared(variant());
        ASSERT_TRUE(dovecot_) << testsupport::DovecotServer::sharedFailure(variant());
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
        MailEngineTest::SetUp();
        auto& settings = MailServiceSettings::current();
        settings.imapHost
            = MailHostOverride { "127.0.0.1", dovecot_->imapsPort(), mail::ConnectionKind::Tls };
        settings.caFile = dovecot_->caFile();
    }
    void TearDown() override
    {
        MailEngineTest::TearDown();
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded()) << "a mail session thread still runs";
        MailServiceSettings::current() = MailServiceSettings {};
    }
    [[nodiscard]] virtual Variant variant() const { return Variant::Full; }
    JTMailClientFactory clients() override { return mailLayerClientFactory(); }

    // Runs the main loop until `done` (network completions come from the sessions' threads),
    // then lets queued work settle.
    [[nodiscard]] bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        bool ok = foundation::RunLoop::main().runUntil(done, seconds);
        settle();
        return ok;
    }
    [[nodiscard]] bool waitForPost(const std::string& name, std::size_t count = 1)
    {
        return waitFor([&] {
            std::size_t n = 0;
            for (const auto& p : posted_)
                n += p.name == name ? 1 : 0;
            return n >= count;
        });
    }
    [[nodiscard]] std::size_t postCount(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& p : posted_)
            n += p.name == name ? 1 : 0;
        return n;
    }
    // Signs `user` in with its Dovecot password; false when the check failed.
    [[nodiscard]] bool signIn(const std::string& user)
    {
        auto account = JTMailAccount::create(testsupport::DovecotServer::address(user),
            dovecot_->password(user), "imap.orbalt.test", std::nullopt, "smtp.orbalt.test",
            std::nullopt);
        posted_.clear();
        if (!engine_->loginAccount(*account))
            return false;
        auto answer = [&]() -> const foundation::Notification* {
            for (const auto& p : posted_) {
                if (p.name == mailntf::kLoadAccountSuccess || p.name == mailntf::kLoadAccountFail)
                    return &p;
            }
            return nullptr;
        };
        if (!waitFor([&] { return answer() != nullptr; }))
            return false;
        return answer()->name == mailntf::kLoadAccountSuccess;
    }
    // A new, empty folder of `user` (deleted first when a test before left one).
    void freshFolder(const std::string& user, const std::string& folder)
    {
        ASSERT_EQ(dovecot_->removeFolder(user, folder), "") << folder;
        ASSERT_TRUE(dovecot_->createFolder(user, folder)) << folder;
    }

    testsupport::DovecotServer* dovecot_ = nullptr;
};

}  // namespace mailtest
