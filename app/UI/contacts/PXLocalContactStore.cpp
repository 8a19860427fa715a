/*
 * Reads the device's address book into person dictionaries and manages the wait for the user's
 * permission. Creating a store asks for access when the user has not decided yet. A grant goes out
 * as a notification and to the installed handler; when no handler is there, a flag under the same
 * mutex remembers it until setGrantHandler brings one. Reading itself does not ask, so it yields
 * nothing until access is granted.
 */
#include "app/UI/contacts/PXLocalContactStore.h"

#include "app/UI/contacts/FormatUtility.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <utility>

namespace {

std::mutex sharedMutex;
std::shared_ptr<PXLocalContactStore> sharedStore;

}  // namespace

std::shared_ptr<PXLocalContactStore> PXLocalContactStore::shareStore()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedStore)
        sharedStore = create(device::AddressBook::shared());
    return sharedStore;
}

void PXLocalContactStore::releaseShareStore()
{
    std::lock_guard lock(sharedMutex);
    sharedStore.reset();
}

std::shared_ptr<PXLocalContactStore> PXLocalContactStore::create(
    std::shared_ptr<device::AddressBook> book)
{
    // Asking has to wait until the shared_ptr owns the store: inside the constructor
    // weak_from_this() would be empty, and the answer would be dropped.
    std::shared_ptr<PXLocalContactStore> store(new PXLocalContactStore(std::move(book)));
    // Asking only once the user decided would never ask on a fresh install.
    if (store->authorizationStatus() == device::AuthorizationStatus::NotDetermined)
        store->getGranted();
    return store;
}

PXLocalContactStore::PXLocalContactStore(std::shared_ptr<device::AddressBook> book)
    : book_(std::move(book))
{
}

device::AuthorizationStatus PXLocalContactStore::authorizationStatus() const
{
    // Without a book the status is Restricted, which keeps create from asking and the reader from
    // reading.
    return book_ ? book_->authorizationStatus() : device::AuthorizationStatus::Restricted;
}

void PXLocalContactStore::setGrantHandler(std::function<void()> handler)
{
    bool missed = false;
    {
        // Handler and flag change under one lock, as in getGranted, so a grant arriving at the
        // same moment finds the handler or leaves the flag for this call.
        std::lock_guard lock(mutex_);
        grantHandler_ = handler;
        missed = grantedBeforeHandler_;
        // Cleared so that a handler installed later does not run for the same grant again.
        grantedBeforeHandler_ = false;
    }
    // The answer can come before the manager installs its handler: it still reads then.
    if (missed && handler)
        foundation::DispatchQueue::main()->async(std::move(handler));
}

void PXLocalContactStore::getGranted()
{
    if (!book_)
        return;
    // Held weakly so a pending question does not keep the store alive; if it is gone by the
    // answer, neither the notification nor the handler follows.
    std::weak_ptr<PXLocalContactStore> weak = weak_from_this();
    book_->requestAccess([weak](bool granted) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!granted) {
            foundation::logInfo("contacts", "不允许访问");
            return;
        }
        std::function<void()> handler;
        {
            std::lock_guard lock(self->mutex_);
            // Copied out so the handler runs without the mutex held and may itself call
            // setGrantHandler.
            handler = self->grantHandler_;
            self->grantedBeforeHandler_ = !handler;
        }
        // One block on the main queue, so observers hear of the grant before the handler runs. A
        // handler installed later runs alone, without a second notification.
        foundation::DispatchQueue::main()->async([handler] {
            foundation::NotificationCenter::defaultCenter().post(kNotiAdbookGranted);
            if (handler)
                handler();
        });
    });
}

void PXLocalContactStore::contactFromContactStoreByBlock(const PersonHandler& handler)
{
    if (!book_ || authorizationStatus() != device::AuthorizationStatus::Authorized)
        return;
    auto people = book_->allPeople();
    if (!people) {
        foundation::logInfo("contacts", "Error：" + people.error().message);
        return;
    }
    for (const auto& person : people.value()) {
        if (auto dict = contactDictByReformatingCNContact(person))
            handler(*dict);
    }
}

std::optional<foundation::Dictionary> PXLocalContactStore::contactDictByReformatingCNContact(
    const device::Person& person)
{
    std::vector<std::string> numbers;
    foundation::Array values;
    for (const auto& phone : person.phones) {
        // Only the numbers are cleaned; the names go into the dictionary as the book holds them.
        std::string number = FormatUtility::stringByInspectingString(
            FormatUtility::phoneStringByformattingPhone(phone.value));
        numbers.push_back(number);
        values.emplace_back(number);
    }
    foundation::Dictionary dict;
    std::string fullName = FormatUtility::formattingFullNameWithFirstName(
        person.firstName, person.lastName, numbers, dict);
    // A person without phones is left out, and the reader moves on to the next.
    if (numbers.empty())
        return std::nullopt;
    dict.set("recordID", std::to_string(person.recordID));
    dict.set("firstName", person.firstName);
    dict.set("lastName", person.lastName);
    dict.set("fullName", fullName);
    // Left empty whatever labels the phones have, so readers must not index it alongside
    // "phoneNums".
    dict.set("phoneLabels", foundation::Array {});
    dict.set("phoneNums", std::move(values));
    return dict;
}
