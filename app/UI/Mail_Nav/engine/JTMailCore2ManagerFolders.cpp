// Folder lists and header pages: the cache answers first, the server's answer is written into
// the cache and then announced. A page's messages arrive with the folder's UIDVALIDITY; a new
// value drops the folder's cache before the page is stored. Messages flagged \Deleted are
// neither cached nor listed.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <limits>
#include <utility>

namespace {

// The last component of `path` split by the default namespace's prefix.
std::string shortPath(const std::string& path, const std::string& prefix)
{
    if (prefix.empty())
        return path;
    std::size_t at = path.rfind(prefix);
    if (at == std::string::npos)
        return path;
    std::string rest = path.substr(at + prefix.size());
    return rest.empty() ? path : rest;
}

}  // namespace

void JTMailCore2Manager::loadAllFolder(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !database(userName))
        return;
    loadLocalFolder(userName);
    if (!client) {
        // Only the cache is open: the server is not reached now.
        post(mailntf::kLoadAllFolderFail, foundation::Value(userName));
        return;
    }

    client->fetchAllFolders(guarded([userName](JTMailCore2Manager& self,
                                        foundation::Result<std::vector<mail::ImapFolder>> result) {
        if (!result.ok()) {
            foundation::logInfo("mail", "error loading account: " + result.error().message);
            self.post(mailntf::kLoadAllFolderFail, foundation::Value(userName));
            return;
        }
        JTMailImapClient* client = self.imap(userName);
        const std::string prefix = client ? client->defaultNamespacePrefix() : std::string();
        std::vector<mail::ImapFolder> kept;
        for (mail::ImapFolder folder : result.value()) {
            if (folder.flags & mail::FolderFlagNoSelect)
                continue;
            folder.pathWithDefaultNamespace = shortPath(folder.path, prefix);
            kept.push_back(std::move(folder));
        }
        self.folders_[userName] = kept;
        if (JTMailCore2Database* store = self.database(userName))
            store->updateLocalFolders(kept);
        self.post(mailntf::kLoadAllFolderSuccess, foundation::Value(userName),
            { { mailntf::kUserInfoKey, boxedList(kept) } });
    }));
}

void JTMailCore2Manager::loadLocalFolder(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !store)
        return;
    std::vector<mail::ImapFolder> local = store->localFolders();
    folders_[userName] = local;
    foundation::NotificationCenter::defaultCenter().post(mailntf::kLoadLocalFolderSuccess,
        foundation::Value(userName), { { mailntf::kUserInfoKey, boxedList(local) } });
}

std::optional<std::vector<mail::ImapFolder>> JTMailCore2Manager::getFolderArray(
    const std::string& userName) const
{
    auto it = folders_.find(userName);
    if (it == folders_.end())
        return std::nullopt;
    return it->second;
}

void JTMailCore2Manager::loadFolderInfo(const std::string& userName, const std::string& folder)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !database(userName))
        return;
    if (!client) {
        // Only the cache is open: the screen shows what it holds and stops waiting.
        post(mailntf::kLoadFolderInfoFail, foundation::Value(userName),
            { { mailntf::kFolderKey, foundation::Value(folder) } });
        return;
    }
    client->folderInfo(folder,
        guarded([userName, folder](
                    JTMailCore2Manager& self, foundation::Result<mail::ImapFolderInfo> result) {
            if (!result.ok()) {
                self.post(mailntf::kLoadFolderInfoFail, foundation::Value(userName),
                    { { mailntf::kFolderKey, foundation::Value(folder) } });
                return;
            }
            bool reset = false;
            if (JTMailCore2Database* store = self.database(userName))
                reset = store->updateUidValidity(folder, result.value().uidValidity);
            // The server answers again: flag changes it lacks go now.
            if (auto s = self.sessions_.find(userName); s != self.sessions_.end())
                self.sendKeptFlagChanges(s->second);
            self.post(mailntf::kLoadFolderInfoSuccess, foundation::Value(userName),
                { { mailntf::kUserInfoKey, boxed(result.value()) },
                    { mailntf::kFolderKey, foundation::Value(folder) },
                    { mailntf::kCacheResetKey, foundation::Value(reset) } });
        }));
}

void JTMailCore2Manager::loadMessage(
    const std::string& userName, const std::string& folder, std::int64_t start, std::uint64_t count)
{
    fetchPage(userName, folder, start, count, false);
}

void JTMailCore2Manager::syncMessage(
    const std::string& userName, const std::string& folder, std::int64_t start, std::uint64_t count)
{
    fetchPage(userName, folder, start, count, true);
}

void JTMailCore2Manager::fetchPage(const std::string& userName, const std::string& folder,
    std::int64_t start, std::uint64_t count, bool sync)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !database(userName))
        return;
    const char* success = sync ? mailntf::kSyncMessageSuccess : mailntf::kFetchMessageSuccess;
    const char* failure = sync ? mailntf::kSyncMessageFail : mailntf::kFetchMessageFail;
    if (!client) {
        post(failure, foundation::Value(userName),
            { { mailntf::kFolderKey, foundation::Value(folder) } });
        return;
    }
    const std::uint64_t location = start <= 0 ? 1 : static_cast<std::uint64_t>(start) + 1;
    // A count of 0 is an open range: every message from the start on.
    const std::uint64_t length = count == 0 ? std::numeric_limits<std::uint64_t>::max() : count;
    const mailflags::MailFlagChanges::Key key { userName, folder };
    const std::uint64_t page = flagChanges_.pageStarted(key);
    client->fetchMessagesByNumber(folder, kHeaderRequestKind, location, length,
        guarded([userName, folder, success, failure, key, page](JTMailCore2Manager& self,
                    foundation::Result<std::vector<mail::ImapMessage>> result) {
            JTMailCore2Database* store = self.database(userName);
            if (!result.ok() || !store) {
                self.flagChanges_.pageEnded(key, page, nullptr);
                self.post(failure, foundation::Value(userName),
                    { { mailntf::kFolderKey, foundation::Value(folder) } });
                return;
            }
            // Moved, not copied: a whole folder's headers pass through here.
            std::vector<mail::ImapMessage> messages = std::move(result).value();
            // Changes of ours the server may not have made when it answered stay: those it was
            // sent, then those it has not answered yet.
            self.flagChanges_.pageEnded(key, page, &messages);
            self.layKeptFlagChanges(userName, folder, messages);
            if (!messages.empty() && messages.front().uidValidity != 0)
                (void)store->updateUidValidity(folder, messages.front().uidValidity);
            // A message flagged \Deleted is on its way out (ours may stay so on a server
            // without UIDPLUS, where expunging would take others' too): not listed here.
            std::vector<std::uint32_t> hidden;
            std::erase_if(messages, [&hidden](const mail::ImapMessage& m) {
                if (!(m.flags & mail::MessageFlagDeleted))
                    return false;
                hidden.push_back(m.uid);
                return true;
            });
            if (!hidden.empty())
                store->deleteMessages(folder, hidden);
            store->insertMessages(folder, messages);
            self.post(success, foundation::Value(userName),
                { { mailntf::kUserInfoKey, boxedList(std::move(messages)) },
                    { mailntf::kFolderKey, foundation::Value(folder) } });
        }));
}

std::uint32_t JTMailCore2Manager::getLocalMessageMaxUID(
    const std::string& userName, const std::string& folder)
{
    JTMailCore2Database* store = database(userName);
    return store ? store->localMaxUid(folder) : 0;
}

std::vector<mail::ImapMessage> JTMailCore2Manager::loadLocalMessage(
    const std::string& userName, const std::string& folder, std::uint32_t uid, std::uint64_t count)
{
    JTMailCore2Database* store = database(userName);
    if (!store)
        return {};
    return store->localMessages(folder, uid, count);
}

std::optional<int> JTMailCore2Manager::messageFlags(
    const std::string& userName, const std::string& folder, const mail::ImapMessage& message)
{
    JTMailCore2Database* store = database(userName);
    if (!store || message.uid == 0 || isStale(userName, folder, message))
        return std::nullopt;
    return store->localFlags(folder, message.uid);
}
