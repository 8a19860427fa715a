/*
 * Fetches a message's inline picture parts, stores them as files and serves them back by hash.
 * show() maps each page address to a part, then starts a fetch, queues behind a running one or
 * answers from the bytes in memory. arrived() settles the part's entry and answers its queue
 * through pictureFor(), which writes the file and records it in files_. pictureForAddress() reads
 * only files recorded there.
 */
#include "app/UI/Mail_Nav/model/MailInlinePictures.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

std::shared_ptr<MailInlinePictures> MailInlinePictures::create(
    mailbody::PictureKey key, mail::ImapMessage message, std::filesystem::path folder, Fetch fetch)
{
    return std::make_shared<MailInlinePictures>(
        std::move(key), std::move(message), std::move(folder), std::move(fetch));
}

MailInlinePictures::MailInlinePictures(
    mailbody::PictureKey key, mail::ImapMessage message, std::filesystem::path folder, Fetch fetch)
    : key_(std::move(key))
    , message_(std::move(message))
    , folder_(std::move(folder))
    , fetch_(std::move(fetch))
{
}

void MailInlinePictures::show(const std::vector<std::string>& urls, Replace replace)
{
    for (const std::string& url : urls) {
        const mail::Part* part = mailbody::partForImageUrl(message_, url);
        if (!part)
            continue;
        // Entries are keyed by unique id, so two addresses that name the same part share one
        // fetch.
        const std::string id = part->uniqueID;
        auto found = parts_.find(id);
        if (found != parts_.end()) {
            PartEntry& entry = found->second;
            if (entry.state == State::Pending)
                entry.waiters.emplace_back(url, replace);
            else if (entry.state == State::Arrived) {
                if (auto address = pictureFor(url, *part, entry.bytes))
                    replace(url, *address);
            }
            // A part that failed keeps the address the message wrote.
            continue;
        }
        // The entry and its waiter are in place before fetch_ runs, so a fetch that completes at
        // once still finds a Pending entry with someone to answer.
        PartEntry& entry = parts_[id];
        entry.waiters.emplace_back(url, replace);
        ++fetchCount_;
        // The callback holds a weak pointer so a running fetch does not keep this object alive.
        // weak_from_this() needs a shared_ptr owner, which create() provides.
        std::weak_ptr<MailInlinePictures> weak = weak_from_this();
        fetch_(*part, [weak, id](std::optional<foundation::Data> bytes) {
            if (auto self = weak.lock())
                self->arrived(id, std::move(bytes));
        });
    }
}

void MailInlinePictures::arrived(const std::string& uniqueID, std::optional<foundation::Data> bytes)
{
    auto found = parts_.find(uniqueID);
    // Only the first completion counts; a repeated one finds the entry no longer Pending.
    if (found == parts_.end() || found->second.state != State::Pending)
        return;
    PartEntry& entry = found->second;
    auto waiters = std::move(entry.waiters);
    entry.waiters.clear();
    if (!bytes) {
        // The waiters are dropped without being called, so their pictures keep the addresses they
        // had.
        entry.state = State::Failed;
        foundation::logInfo(
            "mail", "an inline picture could not be fetched; it is not asked again");
        return;
    }
    // State and bytes are set before any replacement runs, so a nested show() for this part is
    // answered at once instead of joining a queue that is not drained again.
    entry.state = State::Arrived;
    entry.bytes = std::move(*bytes);
    const mail::Part* part = message_.partForUniqueID(uniqueID);
    if (!part)
        return;
    // Copies: a replacement may call back into show().
    const foundation::Data data = entry.bytes;
    for (auto& [url, replace] : waiters) {
        if (auto address = pictureFor(url, *part, data))
            replace(url, *address);
    }
}

std::optional<std::string> MailInlinePictures::pictureFor(
    const std::string& url, const mail::Part& part, const foundation::Data& bytes)
{
    mailbody::PictureKey key = key_;
    key.partID = part.partID;
    const std::string hash = mailbody::pictureHash(key);
    // A picture already written is answered from files_ without decoding or writing it again.
    if (files_.contains(hash))
        return mailbody::pictureAddress(key);

    std::optional<foundation::Data> picture;
    if (mailbody::isCidUrl(url))
        picture = bytes;
    else
        picture = mailbody::jpegThumbnail(bytes);
    if (!picture) {
        foundation::logInfo("mail", "an inline part is no picture we can show");
        return std::nullopt;
    }
    auto& files = foundation::FileManager::defaultManager();
    if (!files.createDirectory(folder_).ok()) {
        foundation::logWarning("mail", "no temporary folder for inline pictures");
        return std::nullopt;
    }
    const std::filesystem::path path = folder_ / mailbody::pictureFileName(key);
    if (!files.writeAtomically(path, *picture, 0600).ok()) {
        foundation::logWarning("mail", "an inline picture could not be written");
        return std::nullopt;
    }
    // Recorded only after the write succeeded, so a failed write can be tried again by a later
    // show() and is never served.
    files_[hash] = path;
    return mailbody::pictureAddress(key);
}

std::optional<foundation::Data> MailInlinePictures::pictureForAddress(std::string_view url) const
{
    // The address serves only as a lookup key: the path comes from files_, not from the page's
    // text. The file is read on each call, so one that has since gone yields nullopt.
    auto hash = mailbody::hashOfPictureAddress(url);
    if (!hash)
        return std::nullopt;
    auto found = files_.find(*hash);
    if (found == files_.end())
        return std::nullopt;
    auto bytes = foundation::FileManager::defaultManager().contents(found->second);
    if (!bytes.ok())
        return std::nullopt;
    return std::move(bytes.value());
}
