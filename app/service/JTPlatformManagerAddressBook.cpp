// The phone address book's numbers for the corp match. The access question is asked
// asynchronously: the book answers on its own queue, the reading continues there, and the
// result comes back on the main queue, so the main thread never waits for the user.
#include "app/service/JTPlatformManager.h"

#include "app/Categories/StringTests.h"
#include "app/service/internal/ServiceCalls.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <utility>

namespace {

// Held only while refusalPresenter is copied or replaced, never while the presenter runs.
std::mutex presenterMutex;
JTPlatformManager::RefusalPresenter refusalPresenter;

// Queued on main by getAddressBookPhone when access is refused. Without a presenter the refusal
// only reaches the log.
void presentRefusal()
{
    JTPlatformManager::RefusalPresenter presenter;
    {
        // The presenter is copied under the lock and called after it is released. A presenter that
        // sets another one would otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(presenterMutex);
        presenter = refusalPresenter;
    }
    if (presenter)
        presenter(
            kJTAddressBookRefusedTitle, kJTAddressBookRefusedMessage, kJTAddressBookRefusedButton);
    else
        foundation::logInfo("service", kJTAddressBookRefusedMessage);
}

// The part must not be empty: an empty one is found at every position, erases nothing, and the
// loop would never end.
void removeAll(std::string& text, std::string_view part)
{
    // After an erase the following text has moved up to `at`, so the search goes on from there and
    // not behind it.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

}  // namespace

void JTPlatformManager::setAddressBookRefusalPresenter(RefusalPresenter presenter)
{
    std::lock_guard lock(presenterMutex);
    refusalPresenter = std::move(presenter);
}

// Strips the country prefix and separators, then wants exactly 11 characters that pass isPureInt.
// "+86 138-0000-0000" becomes "13800000000"; "8613800000000" has no plus, keeps 13 digits and is
// refused. `normalised` may be null and is written only on acceptance.
bool JTPlatformManager::isAcceptedAddressBookPhone(const std::string& raw, std::string* normalised)
{
    std::string number = raw;
    removeAll(number, "+86");
    removeAll(number, "-");
    removeAll(number, " ");
    if (number.size() != 11 || !isPureInt(number))
        return false;
    if (normalised)
        *normalised = std::move(number);
    return true;
}

// Joins the accepted numbers without quotes, as in "[13800000000,13900000000]". Refused numbers
// are left out, duplicates stay, and with none accepted the text is "[]", not empty.
std::string JTPlatformManager::addressBookPhoneListText(const std::vector<std::string>& rawNumbers)
{
    std::string text = "[";
    for (const std::string& raw : rawNumbers) {
        std::string number;
        if (!isAcceptedAddressBookPhone(raw, &number))
            continue;
        // The text starts as "[", so a size above 1 means a number is already there and needs a
        // comma after it.
        if (text.size() > 1)
            text += ',';
        text += number;
    }
    return text + "]";
}

void JTPlatformManager::getAddressBookPhone(
    std::function<void(const std::optional<std::string>&)> done)
{
    // Each path below ends in one call of this, so `done` runs once and on main.
    auto deliver = [done](std::optional<std::string> text) {
        foundation::DispatchQueue::main()->async([done, text = std::move(text)] {
            if (done)
                done(text);
        });
    };
    std::shared_ptr<device::AddressBook> book = device::AddressBook::shared();
    // The block holds the book, so it lives until the answer has been handled.
    book->requestAccess([book, deliver](bool granted) {
        if (!granted) {
            foundation::DispatchQueue::main()->async(presentRefusal);
            deliver(std::nullopt);
            return;
        }
        // No result means the reading failed; a book without people still delivers "[]".
        auto people = book->allPeople();
        if (!people) {
            foundation::logWarning("service", "the address book could not be read");
            deliver(std::nullopt);
            return;
        }
        std::vector<std::string> numbers;
        for (const device::Person& person : *people) {
            for (const device::LabeledValue& phone : person.phones)
                numbers.push_back(phone.value);
        }
        deliver(addressBookPhoneListText(numbers));
    });
}

void JTPlatformManager::getAddressBookMatch(
    const std::string& myPhone, JTRecommendCorpsBlock success, JTOptionalFailureBlock failure)
{
    getAddressBookPhone([myPhone, success, failure](const std::optional<std::string>& phones) {
        // Refused access and a failed reading both arrive here as nullopt, so the failure block
        // gets no error. The text "[]" is not empty and is uploaded.
        if (!phones || phones->empty()) {
            if (failure)
                failure(std::nullopt);
            return;
        }
        uploadAddressBookPhones(*phones, myPhone, success, [failure](const JTError& error) {
            if (failure)
                failure(error);
        });
    });
}

void JTPlatformManager::uploadAddressBookPhones(const std::string& phones,
    const std::string& myPhone, JTRecommendCorpsBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // The list travels as one text value, brackets included, not as an array.
    fields.set("phones", foundation::Value(phones));
    fields.set("my_phone", foundation::Value(myPhone));
    jtservice::send(
        "uploadAddressBookPhones", jtservice::args({}, std::move(fields)),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            std::vector<std::shared_ptr<JTRecommendCorpInfo>> corps;
            foundation::Value body = jtservice::parseAnswer(answer);
            for (const foundation::Value& item : body.array())
                corps.push_back(
                    JTDataObject::createWithNetDic<JTRecommendCorpInfo>(item.dictionary()));
            if (success)
                success(corps);
        },
        std::move(failure));
}
