// Adapters from the engine's client interfaces to mail::ImapSession and mail::SmtpSession.
// Kept in a file of their own so that the engine's logic builds and is tested without the
// sessions; only what installs this factory links them.
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"

#include "platform/mail/SmtpSession.h"

#include <utility>

namespace {

// Gives the engine one mail::ImapSession behind its client interface. Each override passes its
// arguments on unchanged and the adapter keeps no state besides the session, so the order of
// requests, their errors and the moment a completion runs are all decided by the session.
class LayerImap final : public JTMailImapClient {
public:
    // The session exists before it has a logger; JTMailCore2Manager::quietSessions() sets one
    // right after makeImap(), before any append is started on it.
    explicit LayerImap(const mail::SessionSettings& settings)
        : session_(settings)
    {
    }
    void setConnectionLogger(mail::ConnectionLogger logger) override
    {
        session_.setConnectionLogger(std::move(logger));
    }
    // Here and below, callbacks are moved on, so nothing they capture stays behind in the adapter.
    void checkAccount(mail::Completion<void> done) override
    {
        session_.checkAccount(std::move(done));
    }
    void fetchAllFolders(mail::Completion<std::vector<mail::ImapFolder>> done) override
    {
        session_.fetchAllFolders(std::move(done));
    }
    // The only override that returns a value: the caller gets the session's answer at once, with
    // no completion to carry an error.
    std::string defaultNamespacePrefix() const override
    {
        return session_.defaultNamespacePrefix();
    }
    void folderInfo(const std::string& folder, mail::Completion<mail::ImapFolderInfo> done) override
    {
        session_.folderInfo(folder, std::move(done));
    }
    // Nothing is checked or converted here; requestKind, location and length must already be in
    // the session's terms.
    void fetchMessagesByNumber(const std::string& folder, int requestKind, std::uint64_t location,
        std::uint64_t length, mail::Completion<std::vector<mail::ImapMessage>> done) override
    {
        session_.fetchMessagesByNumber(folder, requestKind, location, length, std::move(done));
    }
    // An IMAP UID names a message only together with its folder's UIDVALIDITY, so both go along;
    // after a change the same number may belong to another message.
    void fetchMessageByUid(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        bool urgent, mail::Completion<std::string> done) override
    {
        session_.fetchMessageByUid(folder, uid, uidValidity, urgent, std::move(done));
    }
    void fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, const std::string& partID, mail::Encoding encoding,
        mail::ProgressHandler progress, mail::Completion<std::string> done) override
    {
        session_.fetchMessageAttachment(
            folder, uid, uidValidity, partID, encoding, std::move(progress), std::move(done));
    }
    void storeFlags(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        mail::StoreFlagsKind kind, int flags, mail::Completion<void> done) override
    {
        session_.storeFlags(folder, uid, uidValidity, kind, flags, std::move(done));
    }
    // Unlike storeFlags(), this call and expungeUid() carry no UIDVALIDITY, so the caller must
    // hold a uid that still fits the folder.
    void copyMessage(const std::string& folder, std::uint32_t uid, const std::string& toFolder,
        mail::Completion<void> done) override
    {
        session_.copyMessage(folder, uid, toFolder, std::move(done));
    }
    void expungeUid(
        const std::string& folder, std::uint32_t uid, mail::Completion<void> done) override
    {
        session_.expungeUid(folder, uid, std::move(done));
    }
    // The message is taken by value and moved on: a caller that moves its string in, however
    // large, causes no copy in the adapter.
    void appendMessage(const std::string& folder, std::string messageData, int flags,
        mail::Completion<std::uint32_t> done) override
    {
        session_.appendMessage(folder, std::move(messageData), flags, std::move(done));
    }
    void htmlBodyRendering(const std::string& folder, const mail::ImapMessage& message,
        mail::Completion<std::string> done) override
    {
        session_.htmlBodyRendering(folder, message, std::move(done));
    }
    void plainTextBodyRendering(const std::string& folder, const mail::ImapMessage& message,
        bool stripWhitespace, mail::Completion<std::string> done) override
    {
        session_.plainTextBodyRendering(folder, message, stripWhitespace, std::move(done));
    }
    // This done takes neither a result nor an error, so its call alone does not tell why the idle
    // ended.
    void idle(
        const std::string& folder, std::uint32_t lastKnownUid, std::function<void()> done) override
    {
        session_.idle(folder, lastKnownUid, std::move(done));
    }
    void cancelIdle() override { session_.cancelIdle(); }
    void cancelReads() override { session_.cancelReads(); }
    void disconnect() override { session_.disconnect(); }

private:
    // Held by value, so the session is destroyed together with its adapter.
    mail::ImapSession session_;
};

// The same forwarding for sending, around an SmtpSession of its own; cancelReads() and
// disconnect() here are calls on that session, not on the IMAP one.
class LayerSmtp final : public JTMailSmtpClient {
public:
    explicit LayerSmtp(const mail::SessionSettings& settings)
        : session_(settings)
    {
    }
    void setConnectionLogger(mail::ConnectionLogger logger) override
    {
        session_.setConnectionLogger(std::move(logger));
    }
    void sendMessage(std::string messageData, mail::ProgressHandler progress,
        mail::Completion<void> done) override
    {
        session_.sendMessage(std::move(messageData), std::move(progress), std::move(done));
    }
    void cancelReads() override { session_.cancelReads(); }
    void disconnect() override { session_.disconnect(); }

private:
    mail::SmtpSession session_;
};

}  // namespace

JTMailClientFactory mailLayerClientFactory()
{
    // The three functions capture nothing, so the factory can be copied and kept freely. Each make
    // call builds a new adapter with its own session, owned by the caller.
    JTMailClientFactory factory;
    factory.makeImap = [](const mail::SessionSettings& s) -> std::unique_ptr<JTMailImapClient> {
        return std::make_unique<LayerImap>(s);
    };
    factory.makeSmtp = [](const mail::SessionSettings& s) -> std::unique_ptr<JTMailSmtpClient> {
        return std::make_unique<LayerSmtp>(s);
    };
    // Parsing needs no session, so it works without an account or a connection.
    factory.parse = [](std::string data) { return mail::MessageParser::parse(std::move(data)); };
    return factory;
}
