// The phone-book reader the app uses: it hands over every person of the phone's address book
// (the platform stand-in, device::AddressBook) as a person dictionary, names as stored, numbers
// cleaned, label lists empty. An undecided access is asked for when the store is made; a grant
// posts NOTI_ADBOOK_GRANTED and runs the grant handler (the manager reads again).
//
// Reading runs on the caller's thread and returns when every person was handed over. The grant
// handler and the notification run on the main queue.
#pragma once

#include "platform/device/AddressBook.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

inline constexpr const char* kNotiAdbookGranted = "NOTI_ADBOOK_GRANTED";
inline constexpr const char* kNotiAdbookEdited = "NOTI_ADBOOK_EDITED";

class PXLocalContactStore : public std::enable_shared_from_this<PXLocalContactStore> {
public:
    using PersonHandler = std::function<void(const foundation::Dictionary& person)>;

    // The process-wide store over device::AddressBook::shared(), made once.
    [[nodiscard]] static std::shared_ptr<PXLocalContactStore> shareStore();
    static void releaseShareStore();  // tests
    // A store over `book`; asks for access when it is undecided.
    [[nodiscard]] static std::shared_ptr<PXLocalContactStore> create(
        std::shared_ptr<device::AddressBook> book);

    PXLocalContactStore(const PXLocalContactStore&) = delete;
    PXLocalContactStore& operator=(const PXLocalContactStore&) = delete;

    [[nodiscard]] device::AuthorizationStatus authorizationStatus() const;
    // Runs on the main queue after a grant, besides the notification; at once (on the main
    // queue) when a grant came before any handler was set.
    void setGrantHandler(std::function<void()> handler);
    void getGranted();
    void contactFromContactStoreByBlock(const PersonHandler& handler);
    // nullopt for a person without numbers.
    [[nodiscard]] static std::optional<foundation::Dictionary> contactDictByReformatingCNContact(
        const device::Person& person);

private:
    explicit PXLocalContactStore(std::shared_ptr<device::AddressBook> book);

    std::shared_ptr<device::AddressBook> book_;
    std::mutex mutex_;
    std::function<void()> grantHandler_;
    bool grantedBeforeHandler_ = false;
};
