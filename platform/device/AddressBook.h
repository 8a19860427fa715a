// The phone's address book, stood in by one vCard 3.0 file in the app home
// (Library/AddressBook/AddressBook.vcf unless a test gives another path). People are read from
// the file on first use and kept in memory; add and update change the memory, save() writes the
// whole book atomically. A damaged file reads as the cards that parse. Every call but the
// access question needs Authorized access and answers an access error otherwise. Thread-safe.
#pragma once

#include "platform/device/Authorization.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace device {

using RecordID = std::int32_t;
inline constexpr RecordID kInvalidRecordID = -1;

// Labels the book knows by name; any other text is a label the user typed. A number without
// a label has the empty label.
inline constexpr const char* kHomeLabel = "home";
inline constexpr const char* kWorkLabel = "work";
inline constexpr const char* kOtherLabel = "other";
inline constexpr const char* kPhoneMobileLabel = "mobile";
inline constexpr const char* kPhoneMainLabel = "main";
inline constexpr const char* kPhoneIPhoneLabel = "iPhone";
inline constexpr const char* kPhoneHomeFAXLabel = "home fax";
inline constexpr const char* kPhoneWorkFAXLabel = "work fax";
inline constexpr const char* kPhonePagerLabel = "pager";

struct LabeledValue {
    std::string label;
    std::string value;
    friend bool operator==(const LabeledValue&, const LabeledValue&) = default;
};

struct Person {
    RecordID recordID = kInvalidRecordID;  // given by addPerson()
    std::string firstName;
    std::string lastName;
    std::string organization;
    std::vector<LabeledValue> phones;  // in the order they were stored
    friend bool operator==(const Person&, const Person&) = default;
};

class AddressBook {
public:
    using AccessCompletion = std::function<void(bool granted)>;

    // The app's book, at defaultPath() of the app home current at first use.
    [[nodiscard]] static std::shared_ptr<AddressBook> shared();
    static void resetShared();
    [[nodiscard]] static std::filesystem::path defaultPath();

    explicit AddressBook(std::filesystem::path file);
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Access -------------------------------------------------------------------------------
    [[nodiscard]] AuthorizationStatus authorizationStatus() const;
    // Asks for access; `completion` runs once on the book's own queue (not main, not the
    // caller's thread). See AccessGate for how the answer is decided.
    void requestAccess(AccessCompletion completion);
    // Test switches.
    void setAuthorizationStatus(AuthorizationStatus status);
    void setAccessAnswer(bool grant);
    // While set, save() fails with this error and writes nothing.
    void setSaveFailure(std::optional<foundation::Error> error);

    // People -------------------------------------------------------------------------------
    // Everyone, in record id order. A missing file is an empty book; an unreadable one an error.
    [[nodiscard]] foundation::Result<std::vector<Person>> allPeople();
    [[nodiscard]] foundation::Result<std::size_t> personCount();
    // People whose first name, last name, "first last" or "lastfirst" begins with `name`
    // (ASCII letters compared without case), in record id order. An empty name finds nobody.
    [[nodiscard]] foundation::Result<std::vector<Person>> peopleWithName(const std::string& name);
    // The person with `recordID`, NotFound when there is none.
    [[nodiscard]] foundation::Result<Person> person(RecordID recordID);

    // Changes (in memory until save()) ------------------------------------------------------
    // Adds `person` as a new record (its recordID is ignored) and answers the new id.
    [[nodiscard]] foundation::Result<RecordID> addPerson(Person person);
    // Replaces names, organisation and phones of the record `person.recordID`.
    [[nodiscard]] foundation::Status updatePerson(const Person& person);
    [[nodiscard]] foundation::Status removePerson(RecordID recordID);
    [[nodiscard]] bool hasUnsavedChanges() const;
    // Writes the whole book (atomic replace).
    [[nodiscard]] foundation::Status save();

    // vCard text -----------------------------------------------------------------------------
    // The vCard 3.0 text of `people` (CRLF lines, folded at 75 octets, text escaped).
    [[nodiscard]] static std::string vCardText(const std::vector<Person>& people);
    // The people that parse out of `text`; damaged cards and lines are skipped. A card without
    // a usable UID gets kInvalidRecordID.
    [[nodiscard]] static std::vector<Person> peopleFromVCardText(const std::string& text);

private:
    [[nodiscard]] foundation::Status ensureLoaded();  // mutex_ held
    [[nodiscard]] foundation::Status checkAccess() const;

    std::filesystem::path path_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    AccessGate gate_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::vector<Person> people_;
    RecordID nextID_ = 1;
    std::optional<foundation::Error> saveFailure_;
};

}  // namespace device
