/*
 * Turns people of the device's address book into dictionaries and writes dictionaries back to it.
 * Every read that yields a dictionary goes through one converter,
 * personDictByReformatingABRecordRef, which also decides who is skipped. Writes build a
 * device::Person, save the book and convert the result again, so a completion gets the same shape
 * a read gives. Record ids travel as text and are parsed strictly before any lookup.
 */
#include "app/UI/contacts/PXLocalADBook.h"

#include "app/UI/contacts/FormatUtility.h"
#include "app/UI/contacts/PXLocalContactStore.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <charconv>
#include <mutex>
#include <utility>

namespace {

// Guards sharedBook in both shareADBook and releaseShareADBook, so two first callers cannot create
// two books.
std::mutex sharedMutex;
std::shared_ptr<PXLocalADBook> sharedBook;

// Matched as case-sensitive substrings of the full name: one hit anywhere in it skips the person.
constexpr const char* kMarkerNames[] = { "#360", "PXhaoma", "DingTalk" };

}  // namespace

std::shared_ptr<PXLocalADBook> PXLocalADBook::shareADBook()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedBook)
        sharedBook = create(device::AddressBook::shared());
    return sharedBook;
}

void PXLocalADBook::releaseShareADBook()
{
    // Drops only the shared reference: holders keep their book alive, and the next shareADBook
    // makes a new one.
    std::lock_guard lock(sharedMutex);
    sharedBook.reset();
}

std::shared_ptr<PXLocalADBook> PXLocalADBook::create(std::shared_ptr<device::AddressBook> book)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<PXLocalADBook>(new PXLocalADBook(std::move(book)));
}

PXLocalADBook::PXLocalADBook(std::shared_ptr<device::AddressBook> book)
    : book_(std::move(book))
{
}

void PXLocalADBook::contactDictFromLocalADBookByBlock(const PersonHandler& handler)
{
    if (!book_)
        return;
    // The handler is not called later for this request; a caller that wants the people has to read
    // again after kNotiAdbookGranted.
    if (book_->authorizationStatus() != device::AuthorizationStatus::Authorized) {
        grantedWithABAddressBookRef();
        return;
    }
    auto people = book_->allPeople();
    if (!people)
        return;
    for (const auto& person : people.value()) {
        if (auto dict = personDictByReformatingABRecordRef(person))
            handler(*dict);
    }
}

void PXLocalADBook::grantedWithABAddressBookRef()
{
    if (!book_)
        return;
    // The callback captures nothing, so it stays valid even when this object is gone before the
    // user answers. Observers are told on the main queue, whichever thread brings the answer.
    book_->requestAccess([](bool granted) {
        if (!granted) {
            foundation::logInfo("contacts", "不允许访问");
            return;
        }
        foundation::DispatchQueue::main()->async(
            [] { foundation::NotificationCenter::defaultCenter().post(kNotiAdbookGranted); });
    });
}

std::optional<foundation::Dictionary> PXLocalADBook::personDictByReformatingABRecordRef(
    const device::Person& person)
{
    std::string firstName = FormatUtility::stringByInspectingString(person.firstName);
    std::string lastName = FormatUtility::stringByInspectingString(person.lastName);
    std::string company = FormatUtility::stringByInspectingString(person.organization);
    foundation::Array labels;
    foundation::Array values;
    std::vector<std::string> numbers;
    // Labels and numbers are appended in the same pass, so entry i of "phoneLabels" belongs to
    // entry i of "phoneNums"; newPersonByMergingStrgPersonDict pairs them by that index.
    for (const auto& phone : person.phones) {
        labels.emplace_back(FormatUtility::labelStringWithBookLabel(phone.label, true));
        std::string number = FormatUtility::phoneStringByformattingPhone(
            FormatUtility::stringByInspectingString(phone.value));
        numbers.push_back(number);
        values.emplace_back(number);
    }
    foundation::Dictionary dict;
    // Comes before the marker check, which needs the combined name: a marker counts whether it
    // stood in the first or the last name.
    std::string fullName
        = FormatUtility::formattingFullNameWithFirstName(firstName, lastName, numbers, dict);
    for (const char* marker : kMarkerNames) {
        if (fullName.find(marker) != std::string::npos)
            return std::nullopt;
    }
    if (numbers.empty())
        return std::nullopt;
    dict.set("recordID", FormatUtility::stringByInspectingString(std::to_string(person.recordID)));
    dict.set("firstName", firstName);
    dict.set("lastName", lastName);
    dict.set("fullName", fullName);
    // The key is left out when there is no company, and editPersonDict then keeps the stored
    // organisation; an empty value would overwrite it.
    if (!company.empty())
        dict.set("company", company);
    dict.set("phoneLabels", std::move(labels));
    dict.set("phoneNums", std::move(values));
    return dict;
}

std::optional<device::RecordID> PXLocalADBook::recordNumber(const std::string& text)
{
    device::RecordID id = 0;
    // The whole text must be one number in range: "12" gives 12, while "12a" stops before its end
    // and "" parses nothing, so both give nullopt.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

std::optional<foundation::Dictionary> PXLocalADBook::personDictionaryWithPersonRecordID(
    const std::string& recordID)
{
    auto id = recordNumber(recordID);
    if (!book_ || !id)
        return std::nullopt;
    auto person = book_->person(*id);
    if (!person)
        return std::nullopt;
    // A person the converter skips gives nullopt just like an unknown id, so callers cannot tell
    // the two apart.
    return personDictByReformatingABRecordRef(person.value());
}

std::string PXLocalADBook::vCardDataWithPersonRecordID(const std::string& recordID)
{
    auto id = recordNumber(recordID);
    if (!book_ || !id)
        return {};
    auto person = book_->person(*id);
    // Exports the stored person directly, without the converter, so people without numbers or with
    // a marker name still get a vCard.
    return person ? device::AddressBook::vCardText({ person.value() }) : std::string();
}

foundation::Dictionary PXLocalADBook::personDictWithVCardData(const std::string& vCard)
{
    auto people = device::AddressBook::peopleFromVCardText(vCard);
    if (people.empty())
        return {};
    // Only the last person is tried: when the converter skips it, the result is empty even if
    // earlier ones would have passed.
    return personDictByReformatingABRecordRef(people.back()).value_or(foundation::Dictionary {});
}

device::Person PXLocalADBook::newPersonByMergingStrgPersonDict(
    const foundation::Dictionary& dict, std::optional<device::Person> existing)
{
    device::Person person;
    // An existing person keeps its names and organisation; only the phones below are added to it.
    if (existing) {
        person = std::move(*existing);
    } else {
        person.lastName = dict.get("lastName").string();
        person.firstName = dict.get("firstName").string();
        person.organization = dict.get("company").string();
    }
    auto numbers = FormatUtility::strings(dict.get("phoneNums"));
    auto labels = FormatUtility::strings(dict.get("phoneLabels"));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The label list may be shorter: with three numbers and one label, the second and third
        // get an empty label.
        std::string label = i < labels.size() ? labels[i] : std::string();
        if (label == "未存储" || label == "VOICE")
            label = "手机";
        // Appends without looking for duplicates: two stored phones and one in the dictionary make
        // three.
        person.phones.push_back({ FormatUtility::CFPhoneLabelWithLabelString(label), numbers[i] });
    }
    return person;
}

void PXLocalADBook::addPersonDict(const foundation::Dictionary& dict, const Completion& completion)
{
    auto fail = [&] {
        if (completion)
            completion(false, {});
    };
    if (!book_)
        return fail();
    auto id = book_->addPerson(newPersonByMergingStrgPersonDict(dict, std::nullopt));
    if (!id || !book_->save())
        return fail();
    // Read again by the id the book assigned, so the dictionary handed back carries the new
    // "recordID".
    auto added = book_->person(id.value());
    auto readBack = added ? personDictByReformatingABRecordRef(added.value()) : std::nullopt;
    // Success means saved: the dictionary can still be empty, for instance when the new person has
    // no numbers.
    if (completion)
        completion(true, readBack.value_or(foundation::Dictionary {}));
}

void PXLocalADBook::editPersonDict(const foundation::Dictionary& dict, const Completion& completion)
{
    auto fail = [&] {
        if (completion)
            completion(false, {});
    };
    auto id = recordNumber(dict.get("recordID").string());
    if (!book_ || !id)
        return fail();
    auto found = book_->person(*id);
    if (!found)
        return fail();
    // A copy: the book keeps the old values until updatePerson, so the early returns above change
    // nothing.
    device::Person person = found.value();
    // After an edit the whole name lives in the first name.
    person.lastName.clear();
    // The caller must pass the whole name here; a "lastName" in the dictionary is not read for an
    // edit.
    person.firstName = dict.get("firstName").string();
    if (dict.contains("company"))
        person.organization = dict.get("company").string();
    // Without numbers in the dictionary the stored phones stay, so an edit cannot remove a
    // person's last number.
    if (!FormatUtility::strings(dict.get("phoneNums")).empty()) {
        // Merging appends, so without this two stored and two edited numbers would end up as four.
        person.phones.clear();
        person = newPersonByMergingStrgPersonDict(dict, person);
    }
    if (!book_->updatePerson(person) || !book_->save())
        return fail();
    // Converted from the edited copy, not read from the book again.
    auto readBack = personDictByReformatingABRecordRef(person);
    if (completion)
        completion(true, readBack.value_or(foundation::Dictionary {}));
}

void PXLocalADBook::removePersonWithPersonRecordID(const std::string& recordID)
{
    auto id = recordNumber(recordID);
    if (!book_ || !id)
        return;
    // Saves only after a successful removal; a malformed id or a failure ends silently, as there
    // is no completion to tell.
    if (book_->removePerson(*id))
        (void)book_->save();
}
