// The phone book as invitation rows: one row per number of every named person, grouped by the
// first letter of the name's pinyin, each marked when the number belongs to someone in the
// contacts store, and the invitation of a row's owner into the current corp. Headless: the
// screen shows the loading box, alerts and rows. The store (user and corp) is the one current
// when the model is made. Reading runs on the model's own serial queue and the finished
// grouping replaces the shown one on main, unless a newer read started meanwhile. Main thread
// only, but for that queue.
#pragma once

#include "platform/device/AddressBook.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContactsDatabase;

namespace foundation {
class DispatchQueue;
}

// One row: a number of a person in the phone book.
class JTInviteFriendObject {
public:
    JTInviteFriendObject(
        std::string contacterName, std::string phoneNum, std::string phonetic, bool isAppended)
        : contacterName(std::move(contacterName))
        , phoneNum(std::move(phoneNum))
        , phonetic(std::move(phonetic))
        , isAppended(isAppended)
    {
    }

    std::string contacterName;
    std::string phoneNum;  // cleaned
    std::string phonetic;  // the name in Latin letters
    // The number belongs to someone in the store, or was invited from this screen.
    bool isAppended = false;
    // Where the row was last shown; -1 before that.
    long section = -1;
    long row = -1;
};

class JTInviteFriendModel : public std::enable_shared_from_this<JTInviteFriendModel> {
public:
    using Row = std::shared_ptr<JTInviteFriendObject>;
    struct Grouping {
        std::vector<std::string> keys;  // sorted by the zh-Hans collation, case ignored
        std::vector<std::vector<Row>> rows;  // per key, in book order, then number order
        [[nodiscard]] std::size_t rowCount() const;
    };
    enum class ReadResult {
        Denied,  // no access: nothing was read
        Empty,  // nobody with a name and a number (or access refused at the prompt)
        Loaded,
    };
    // True when the number belongs to someone in the store; called on the read queue.
    using Lookup = std::function<bool(const std::string& number)>;

    static constexpr const char* kNoPinyinKey = "没有拼音";

    [[nodiscard]] static std::shared_ptr<JTInviteFriendModel> create(
        std::shared_ptr<device::AddressBook> book);
    JTInviteFriendModel(const JTInviteFriendModel&) = delete;
    JTInviteFriendModel& operator=(const JTInviteFriendModel&) = delete;

    // Reads the book again (asking for access when it was never asked). `done` runs on main
    // with the outcome once the new grouping is in place; Denied comes at once. A read that a
    // newer one overtook never calls back.
    void read(std::function<void(ReadResult)> done);
    // Invites the row's owner by name and number; on success the row is marked appended
    // before done(true). A failure changes nothing.
    void invite(const Row& row, std::function<void(bool ok)> done);
    // Starts one download of the current corp's contacts (leaving the screen).
    static void refreshCorpContacts();

    [[nodiscard]] const Grouping& grouping() const { return grouping_; }
    [[nodiscard]] bool isReading() const { return pendingRead_ != 0; }
    [[nodiscard]] const std::shared_ptr<JTContactsDatabase>& store() const { return store_; }

    // Rules of the rows ----
    // "-", "(", ")" and white space removed; digits and a leading "+" stay.
    [[nodiscard]] static std::string cleanNumber(const std::string& raw);
    // Last name then first name with nothing between; "" when the person has neither.
    [[nodiscard]] static std::string composeName(const device::Person& person);
    [[nodiscard]] static std::string phoneticOf(const std::string& name);
    // The first character of the phonetic without its marks ("Ł" → "L"), upper-cased;
    // kNoPinyinKey when it is empty.
    [[nodiscard]] static std::string sectionKey(const std::string& phonetic);
    // The portrait's text: the name when shorter than 3 characters, else its last two.
    [[nodiscard]] static std::string initials(const std::string& name);
    // One of the seven portrait pictures, the same for the same name.
    [[nodiscard]] static std::string portraitImageName(const std::string& name);
    [[nodiscard]] static Grouping build(
        const std::vector<device::Person>& people, const Lookup& isMember);

private:
    explicit JTInviteFriendModel(std::shared_ptr<device::AddressBook> book);
    void readGranted(std::uint64_t generation, std::function<void(ReadResult)> done);

    std::shared_ptr<device::AddressBook> book_;
    std::shared_ptr<JTContactsDatabase> store_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    Grouping grouping_;
    std::uint64_t readGeneration_ = 0;
    std::uint64_t pendingRead_ = 0;
};
