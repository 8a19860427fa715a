// One account's SMTP: sends complete message data. MAIL FROM is the message's From, one RCPT
// per To, Cc and Bcc address; the Bcc header is taken out of the data sent. Over TLS only;
// AUTH as EHLO offers (CRAM-MD5, PLAIN, LOGIN through cyrus-sasl, or XOAUTH2).
// Main thread; the completion runs once, on the main queue. A send is a write: cancelReads()
// lets it finish with its completion; destroying the session cancels it.
#pragma once

#include "platform/mail/ImapSession.h"

#include <memory>
#include <string>

namespace mail {

class SmtpSession {
public:
    explicit SmtpSession(SessionSettings settings);  // port 465 for Tls
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    void setConnectionLogger(ConnectionLogger logger);
    void checkAccount(Completion<void> done);
    // Errors: 28 when the server refuses a recipient or the sender with 550, 30 for other
    // failures of the transaction, 37 without From, 38 without any recipient, 1, 4, 5.
    void sendMessage(std::string messageData, ProgressHandler progress, Completion<void> done);
    // Drops and interrupts the account checks (their completions never run) and refuses later
    // ones; sends, queued or running, finish with their completions.
    void cancelReads();
    // Sends queued or running.
    [[nodiscard]] int pendingWrites() const;
    void disconnect();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace mail
