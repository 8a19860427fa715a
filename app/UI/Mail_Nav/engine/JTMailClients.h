// The mail layer as the engine uses it: one IMAP and one SMTP client per account and the
// message parser, behind small interfaces so the engine's own rules (queueing, restoring,
// teardown) can also be driven by scripted clients in tests. installMailServices() installs
// the mail layer's clients (JTMailLayerClients.h); the engine uses whatever factory is
// installed when it makes a session.
//
// Contract of every client (as the mail layer's sessions): made, called and destroyed on the
// main thread; each completion runs once, on the main queue, never during the call;
// destroying a client cancels what it has queued and running, whose completions then never
// run. cancelReads() cancels the reads alone (queued, running and later ones, whose
// completions never run); writes (append, store, copy, expunge, send) still run and complete,
// within the layer's command time-out.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/ImapSession.h"
#include "platform/mail/MessageParser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTMailImapClient {
public:
    virtual ~JTMailImapClient() = default;

    virtual void setConnectionLogger(mail::ConnectionLogger logger) = 0;
    virtual void checkAccount(mail::Completion<void> done) = 0;
    virtual void fetchAllFolders(mail::Completion<std::vector<mail::ImapFolder>> done) = 0;
    [[nodiscard]] virtual std::string defaultNamespacePrefix() const = 0;
    virtual void folderInfo(const std::string& folder, mail::Completion<mail::ImapFolderInfo> done)
        = 0;
    virtual void fetchMessagesByNumber(const std::string& folder, int requestKind,
        std::uint64_t location, std::uint64_t length,
        mail::Completion<std::vector<mail::ImapMessage>> done)
        = 0;
    // Fails with mail::ErrorCode::NoSuchMessage, unfetched, when `uidValidity` (0: any) is not
    // the folder's: the UID would name another message.
    virtual void fetchMessageByUid(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, bool urgent, mail::Completion<std::string> done)
        = 0;
    // Fails the same way, with nothing more fetched, when `uidValidity` (0: any) is not the
    // folder's at the structure's fetch or at any chunk's.
    virtual void fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, const std::string& partID, mail::Encoding encoding,
        mail::ProgressHandler progress, mail::Completion<std::string> done)
        = 0;
    // Refused unsent (ErrorCode::Store) when `uidValidity` (0: any) is not the folder's as the
    // STORE's SELECT reports it.
    virtual void storeFlags(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        mail::StoreFlagsKind kind, int flags, mail::Completion<void> done)
        = 0;
    virtual void copyMessage(const std::string& folder, std::uint32_t uid,
        const std::string& toFolder, mail::Completion<void> done)
        = 0;
    virtual void expungeUid(
        const std::string& folder, std::uint32_t uid, mail::Completion<void> done)
        = 0;
    virtual void appendMessage(const std::string& folder, std::string messageData, int flags,
        mail::Completion<std::uint32_t> done)
        = 0;
    virtual void htmlBodyRendering(const std::string& folder, const mail::ImapMessage& message,
        mail::Completion<std::string> done)
        = 0;
    virtual void plainTextBodyRendering(const std::string& folder, const mail::ImapMessage& message,
        bool stripWhitespace, mail::Completion<std::string> done)
        = 0;
    virtual void idle(
        const std::string& folder, std::uint32_t lastKnownUid, std::function<void()> done)
        = 0;
    virtual void cancelIdle() = 0;
    virtual void cancelReads() = 0;
    virtual void disconnect() = 0;
};

class JTMailSmtpClient {
public:
    virtual ~JTMailSmtpClient() = default;

    virtual void setConnectionLogger(mail::ConnectionLogger logger) = 0;
    virtual void sendMessage(
        std::string messageData, mail::ProgressHandler progress, mail::Completion<void> done)
        = 0;
    virtual void cancelReads() = 0;
    virtual void disconnect() = 0;
};

struct JTMailClientFactory {
    std::function<std::unique_ptr<JTMailImapClient>(const mail::SessionSettings&)> makeImap;
    std::function<std::unique_ptr<JTMailSmtpClient>(const mail::SessionSettings&)> makeSmtp;
    // Whole RFC 822 data to a parsed message (synchronous).
    std::function<foundation::Result<mail::MessageParser>(std::string data)> parse;

    [[nodiscard]] bool isComplete() const { return makeImap && makeSmtp && parse; }

    // The factory engines made from now on use; empty until installed.
    static void install(JTMailClientFactory factory);
    [[nodiscard]] static const JTMailClientFactory& installed();
};
