// The inline pictures of one opened message. The page names them by cid: and
// x-mailcore-image: addresses; each part is fetched at most once while the screen lives (later
// askers wait for the running fetch; a part that failed is not asked for again), written to the
// temporary folder under a name hashed from account, folder, UIDVALIDITY, UID and part, and
// shown through the app's picture scheme by that hash. cid: bytes are written as they are,
// x-mailcore-image: ones as a JPEG thumbnail of at most 500 pixels.
//
// Main thread only: fetch completions must arrive there too. Completions that arrive after this
// object died do nothing.
#pragma once

#include "app/UI/Mail_Nav/model/MailBodyPage.h"

#include "platform/foundation/Value.h"
#include "platform/mail/ImapMessage.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MailInlinePictures : public std::enable_shared_from_this<MailInlinePictures> {
public:
    // Completes once with the part's decoded bytes, or nullopt when it could not be fetched.
    using FetchDone = std::function<void(std::optional<foundation::Data>)>;
    using Fetch = std::function<void(const mail::Part& part, FetchDone done)>;
    // Points the first picture still showing `url` at `address`.
    using Replace = std::function<void(const std::string& url, const std::string& address)>;

    // `message` is the opened one (its part tree names the parts); `key` names it (its partID
    // is ignored); pictures go to `folder`, which is made when missing.
    [[nodiscard]] static std::shared_ptr<MailInlinePictures> create(mailbody::PictureKey key,
        mail::ImapMessage message, std::filesystem::path folder, Fetch fetch);

    // For each address in order: a picture already here is shown at once; otherwise it is
    // shown when its part arrives. Addresses that name no part of the message are skipped.
    void show(const std::vector<std::string>& urls, Replace replace);

    // What the picture scheme answers for `url`: the bytes of a picture this object wrote;
    // nullopt for any other address.
    [[nodiscard]] std::optional<foundation::Data> pictureForAddress(std::string_view url) const;

    // Fetches started so far (each part counts once).
    [[nodiscard]] std::size_t fetchCount() const { return fetchCount_; }

    MailInlinePictures(mailbody::PictureKey key, mail::ImapMessage message,
        std::filesystem::path folder, Fetch fetch);

private:
    enum class State { Pending, Arrived, Failed };
    struct PartEntry {
        State state = State::Pending;
        foundation::Data bytes;
        std::vector<std::pair<std::string, Replace>> waiters;
    };

    void arrived(const std::string& uniqueID, std::optional<foundation::Data> bytes);
    // Writes the picture for `url` when not yet written; its address, or nullopt when the
    // bytes make no picture or the file cannot be written.
    std::optional<std::string> pictureFor(
        const std::string& url, const mail::Part& part, const foundation::Data& bytes);

    mailbody::PictureKey key_;
    mail::ImapMessage message_;
    std::filesystem::path folder_;
    Fetch fetch_;
    std::map<std::string, PartEntry> parts_;  // by the part's unique id
    std::map<std::string, std::filesystem::path> files_;  // by hash: what the scheme may serve
    std::size_t fetchCount_ = 0;
};
