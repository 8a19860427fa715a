/*
 * Supplies a signed-in mail account whose clients answer by fixed rules and contact no server.
 * prepare() and prepareUncached() both go through storeBob(), which signs in, lets the shared
 * engine go, installs the client factory and stores the account; prepare() then fills the folder
 * cache through openStore(). The factory hands the chosen Server value to each client it makes,
 * and that value decides whether a completion gets success, a connection error or nothing yet.
 * Answers travel through answer() to the main queue. openStore() finds its directory through the
 * account list, so the account has to be stored before it.
 */
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"

#include "app/UI/Mail_Nav/engine/JTMailAccount.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailError.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mailfixture {
namespace {

// Answers on the main queue as the contract asks: never during the call.
template <class T> void answer(mail::Completion<T> done, foundation::Result<T> result)
{
    // The task owns both the completion and the result, because the caller's frame is gone by the
    // time the queue runs it. The lambda is mutable so that both can be moved out again.
    foundation::DispatchQueue::main()->async(
        [done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
}

foundation::Error offline()
{
    return mail::makeError(mail::ErrorCode::Connection, "the stand-in account has no server");
}

// Reads end in fail() and writes in failWrite(). The two differ only under Waiting, where a read's
// completion is dropped for good but a write's is kept until cancelReads() fails it.
class FixtureImap final : public JTMailImapClient {
public:
    explicit FixtureImap(Server server)
        : server_(server)
    {
    }
    void setConnectionLogger(mail::ConnectionLogger /*logger*/) override { }
    void checkAccount(mail::Completion<void> done) override
    {
        // Cache is the one value that lets the check pass. Down answers with the offline error,
        // and Waiting goes through fail() too, which then answers nothing.
        if (server_ == Server::Cache)
            answer<void>(std::move(done), foundation::Result<void>());
        else
            fail(std::move(done));
    }
    void fetchAllFolders(mail::Completion<std::vector<mail::ImapFolder>> done) override
    {
        fail(std::move(done));
    }
    std::string defaultNamespacePrefix() const override { return {}; }
    void folderInfo(
        const std::string& /*folder*/, mail::Completion<mail::ImapFolderInfo> done) override
    {
        fail(std::move(done));
    }
    void fetchMessagesByNumber(const std::string& /*folder*/, int /*requestKind*/,
        std::uint64_t /*location*/, std::uint64_t /*length*/,
        mail::Completion<std::vector<mail::ImapMessage>> done) override
    {
        fail(std::move(done));
    }
    void fetchMessageByUid(const std::string& /*folder*/, std::uint32_t /*uid*/,
        std::uint32_t /*uidValidity*/, bool /*urgent*/, mail::Completion<std::string> done) override
    {
        fail(std::move(done));
    }
    void fetchMessageAttachment(const std::string& /*folder*/, std::uint32_t /*uid*/,
        std::uint32_t /*uidValidity*/, const std::string& /*partID*/, mail::Encoding /*encoding*/,
        mail::ProgressHandler /*progress*/, mail::Completion<std::string> done) override
    {
        fail(std::move(done));
    }
    void storeFlags(const std::string& /*folder*/, std::uint32_t /*uid*/,
        std::uint32_t /*uidValidity*/, mail::StoreFlagsKind /*kind*/, int /*flags*/,
        mail::Completion<void> done) override
    {
        failWrite(std::move(done));
    }
    void copyMessage(const std::string& /*folder*/, std::uint32_t /*uid*/,
        const std::string& /*toFolder*/, mail::Completion<void> done) override
    {
        failWrite(std::move(done));
    }
    void expungeUid(
        const std::string& /*folder*/, std::uint32_t /*uid*/, mail::Completion<void> done) override
    {
        failWrite(std::move(done));
    }
    void appendMessage(const std::string& /*folder*/, std::string /*messageData*/, int /*flags*/,
        mail::Completion<std::uint32_t> done) override
    {
        failWrite(std::move(done));
    }
    void htmlBodyRendering(const std::string& /*folder*/, const mail::ImapMessage& /*message*/,
        mail::Completion<std::string> done) override
    {
        fail(std::move(done));
    }
    void plainTextBodyRendering(const std::string& /*folder*/, const mail::ImapMessage& /*message*/,
        bool /*stripWhitespace*/, mail::Completion<std::string> done) override
    {
        fail(std::move(done));
    }
    // The callback is dropped under all three Server values, so an idle request here never reports
    // new mail or an end.
    void idle(const std::string& /*folder*/, std::uint32_t /*lastKnownUid*/,
        std::function<void()> /*done*/) override
    {
    }
    void cancelIdle() override { }
    void cancelReads() override
    {
        // A closing client's writes end as a real one's do after its time-out: failed.
        auto writes = std::move(waitingWrites_);
        // The list was moved to a local first, which leaves the member empty: a second
        // cancelReads() finds nothing to answer twice. Each call only posts the failure, so the
        // completions run after this method has returned.
        for (auto& write : writes)
            write();
    }
    void disconnect() override { }

private:
    // Waiting drops the completion: the request stays in flight as long as the client lives.
    template <class T> void fail(mail::Completion<T> done)
    {
        if (server_ != Server::Waiting)
            answer<T>(std::move(done), foundation::Result<T>(offline()));
    }
    // Fails at once under Cache and Down. Under Waiting the failure is put off until
    // cancelReads(), so a caller that closes the client still learns how its write ended.
    template <class T> void failWrite(mail::Completion<T> done)
    {
        if (server_ != Server::Waiting) {
            answer<T>(std::move(done), foundation::Result<T>(offline()));
            return;
        }
        // The lambda hides T, so that completions of different types, such as appendMessage()'s
        // UID and storeFlags()'s void, fit in one list.
        waitingWrites_.push_back([done = std::move(done)]() mutable {
            answer<T>(std::move(done), foundation::Result<T>(offline()));
        });
    }

    Server server_;
    // Filled only under Waiting and emptied by cancelReads(). Writes still held when the client is
    // destroyed go unanswered.
    std::vector<std::function<void()>> waitingWrites_;
};

// The sending counterpart of FixtureImap. A send never succeeds: it fails at once under Cache and
// Down, and under Waiting it is held until cancelReads() fails it.
class FixtureSmtp final : public JTMailSmtpClient {
public:
    explicit FixtureSmtp(Server server)
        : server_(server)
    {
    }
    void setConnectionLogger(mail::ConnectionLogger /*logger*/) override { }
    void sendMessage(std::string /*messageData*/, mail::ProgressHandler /*progress*/,
        mail::Completion<void> done) override
    {
        if (server_ != Server::Waiting)
            answer<void>(std::move(done), foundation::Result<void>(offline()));
        else
            waiting_.push_back(std::move(done));
    }
    void cancelReads() override
    {
        auto sends = std::move(waiting_);
        for (auto& done : sends)
            answer<void>(std::move(done), foundation::Result<void>(offline()));
    }
    void disconnect() override { }

private:
    Server server_;
    // Sends all share one completion type, so they are stored as they are, without the wrapping
    // lambda FixtureImap needs.
    std::vector<mail::Completion<void>> waiting_;
};

mail::ImapFolder folder(std::string path, int flags)
{
    mail::ImapFolder f;
    f.path = std::move(path);
    f.delimiter = '/';
    f.flags = flags;
    // Copied from f.path and not from the parameter, which was emptied by the move above. Both
    // paths are equal because the fixture has no namespace prefix.
    f.pathWithDefaultNamespace = f.path;
    return f;
}

}  // namespace

void signIn(const char* corp)
{
    // A user who is already signed in is kept, and only the corp below changes.
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = kUserID;
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
    }
    JTProfile::shareInstance()->setCorpID(foundation::Value(corp));
}

std::vector<mail::ImapFolder> folders()
{
    // The one Chinese name is encoded here, so the cache holds it in its wire form. Folders
    // without a special role carry flags 0.
    return {
        folder("INBOX", mail::FolderFlagInbox),
        folder("Sent Messages", mail::FolderFlagSentMail),
        folder("Drafts", mail::FolderFlagDrafts),
        folder("Deleted Messages", mail::FolderFlagTrash),
        folder("Junk", mail::FolderFlagSpam),
        folder(mail::encodeModifiedUtf7("客户资料"), 0),
        folder("Archive/2025", 0),
    };
}

// Both makers capture the Server by value, so the factory stays usable after this call and each
// client gets its own copy.
JTMailClientFactory clientFactory(Server server)
{
    JTMailClientFactory factory;
    factory.makeImap = [server](const mail::SessionSettings& /*settings*/) {
        return std::make_unique<FixtureImap>(server);
    };
    factory.makeSmtp = [server](const mail::SessionSettings& /*settings*/) {
        return std::make_unique<FixtureSmtp>(server);
    };
    // Parsing needs no server, so the mail layer's own parser is used and only the two network
    // clients are replaced.
    factory.parse = mailLayerClientFactory().parse;
    return factory;
}

namespace {

// 张伟 in `corp` with bob stored as his current account there, `server`'s clients installed.
bool storeBob(const char* corp, Server server)
{
    signIn(corp);
    // An engine made before would keep the clients it was made with.
    JTMailCore2Manager::releaseShareInstance();
    // Installed before any engine is made again, since an engine keeps the clients it was created
    // with.
    JTMailClientFactory::install(clientFactory(server));
    auto list = JTMailAccountList::load(kUserID, corp);
    if (!list)
        return false;
    // An account stored by an earlier run is left as it is, so repeated calls add no second entry.
    if (!list->contains(kUserName)) {
        auto account = JTMailAccount::create(kUserName, "fixture-password", "imap.orbalt.test",
            std::nullopt, "smtp.orbalt.test", std::nullopt);
        if (!list->store(*account, true))
            return false;
    }
    return true;
}

}  // namespace

bool prepareUncached(Server server)
{
    return storeBob(kUncachedCorp, server);
}

bool prepare(Server server)
{
    if (!storeBob(kCorp, server))
        return false;
    auto store = openStore();
    if (!store)
        return false;
    // Folders are written only into an empty cache, so whatever an earlier run left there stays.
    if (store->localFolders().empty()) {
        const auto written = folders();
        store->updateLocalFolders(written);
        // The value recorded here is the one the fixture messages carry, which keeps the folder
        // and its messages in agreement.
        for (const auto& f : written)
            (void)store->updateUidValidity(f.path, kUidValidity);
    }
    return true;
}

std::unique_ptr<JTMailCore2Database> openStore()
{
    auto list = JTMailAccountList::load(kUserID, kCorp);
    if (!list)
        return nullptr;
    return JTMailCore2Database::open(list->directory(), kUserName);
}

}  // namespace mailfixture
