// The second phone-book reader, over the same stand-in (device::AddressBook), with the older
// framework's rules: cleaned names (blanks removed), labelled numbers, organisation as
// "company", marker entries skipped; and the writing side: add (merging a person dictionary
// into a new person), edit, remove, and vCard out and in. The app reads through
// PXLocalContactStore; this store is complete but unused by it.
//
// Thread-safe as the book is; completions run on the calling thread.
#pragma once

#include "platform/device/AddressBook.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PXLocalADBook : public std::enable_shared_from_this<PXLocalADBook> {
public:
    using PersonHandler = std::function<void(const foundation::Dictionary& person)>;
    using Completion = std::function<void(bool succeeded, const foundation::Dictionary& person)>;

    [[nodiscard]] static std::shared_ptr<PXLocalADBook> shareADBook();
    static void releaseShareADBook();  // tests
    [[nodiscard]] static std::shared_ptr<PXLocalADBook> create(
        std::shared_ptr<device::AddressBook> book);

    PXLocalADBook(const PXLocalADBook&) = delete;
    PXLocalADBook& operator=(const PXLocalADBook&) = delete;

    // Reads every person when access is granted; asks for access (and reads nothing) otherwise.
    void contactDictFromLocalADBookByBlock(const PersonHandler& handler);
    void grantedWithABAddressBookRef();
    // nullopt for a person without numbers or with a marker name.
    [[nodiscard]] static std::optional<foundation::Dictionary> personDictByReformatingABRecordRef(
        const device::Person& person);
    [[nodiscard]] std::optional<foundation::Dictionary> personDictionaryWithPersonRecordID(
        const std::string& recordID);
    // The vCard text of that one person; "" when there is none.
    [[nodiscard]] std::string vCardDataWithPersonRecordID(const std::string& recordID);
    // The dictionary of the last person in the text; an empty one when it holds none.
    [[nodiscard]] static foundation::Dictionary personDictWithVCardData(const std::string& vCard);
    void addPersonDict(const foundation::Dictionary& person, const Completion& completion);
    void editPersonDict(const foundation::Dictionary& person, const Completion& completion);
    void removePersonWithPersonRecordID(const std::string& recordID);
    // The dictionary's numbers added to `existing` (or a new person from its names); a number
    // without a label at its place is stored without one.
    [[nodiscard]] static device::Person newPersonByMergingStrgPersonDict(
        const foundation::Dictionary& person, std::optional<device::Person> existing);

private:
    explicit PXLocalADBook(std::shared_ptr<device::AddressBook> book);
    [[nodiscard]] static std::optional<device::RecordID> recordNumber(const std::string& text);

    std::shared_ptr<device::AddressBook> book_;
};
