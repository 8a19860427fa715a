// The SMTP stand-in in front of a test Dovecot: it signs in Dovecot's users over its certificate
// and hands what it accepts to Dovecot over LMTP, so a sent mail lands in the INBOX it names.
#pragma once

#include "tests/support/DovecotServer.h"
#include "testservers/smtp/SmtpServer.h"

#include <memory>
#include <string>

namespace testsupport {

// Started, or nothing with the reason in `error`.
inline std::unique_ptr<smtpserver::SmtpServer> startSmtpForDovecot(
    const DovecotServer& dovecot, std::string* error)
{
    smtpserver::Options options;
    options.certFile = dovecot.certDir() + "/server.pem";
    options.keyFile = dovecot.certDir() + "/server.key";
    options.passwdFile = dovecot.passwdFile();
    options.lmtpPort = dovecot.lmtpPort();
    auto smtp = std::make_unique<smtpserver::SmtpServer>(options);
    if (!smtp->start(error))
        return nullptr;
    return smtp;
}

}  // namespace testsupport
