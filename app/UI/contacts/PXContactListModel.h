// What one list of the contacts tab shows, without views: the full list of its kind, the rows
// shown (a search's matches, a department's members), the phone book's letter groups and index
// titles. Kind 0 is the phone book, 1 a corp's address book, 2 the business cards.
//
// Searches always run over the full list (a department choice never narrows a later search):
// a person matches when his name contains the text, or his number does and he is visible
// (an invisible person's number is not shown, so it must not be found either).
//
// A corp of tens of thousands keeps only what a row shows and what a search scans for each
// person; the full record of a row is read from the store when the row is first asked for,
// together with the next rows shown, and kept.
//
// Main thread only.
#pragma once

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/TableIndexSearch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PXContactManager;

enum class ContactListKind : std::uint64_t { Personal = 0, Enterprise = 1, BCard = 2 };

class PXContactListModel {
public:
    using Person = std::shared_ptr<PXContactUIModel>;
    struct Group {
        std::string title;
        std::vector<Person> people;
    };
    // The first index title, before the letters: the search symbol (the index draws it as a
    // magnifier).
    static constexpr const char* kSearchIndexTitle = ui::kTableViewIndexSearch;

    explicit PXContactListModel(ContactListKind kind);

    [[nodiscard]] ContactListKind kind() const { return kind_; }
    // True while a department choice (not a search or the whole list) is shown.
    [[nodiscard]] bool showsDepartment() const { return showsDepartment_; }

    // Loading ----
    // Kind 0: a sorted snapshot of the manager's people and their letter groups, all visible.
    void loadPhoneBook(PXContactManager& manager);
    // Kind 1: every live person of the corp's department tree, in address-list order, with
    // company = the root department's name. False (and an empty list) without a root. The
    // store is kept to read the records of rows later.
    bool loadCorp(const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID,
        bool isRelateCorp);
    // Kind 2: the cards in server order, each with its ID; the current search stays in force.
    void setCards(const std::vector<PXbCardModel>& cards);

    // Filters ----
    // An empty text ends the search.
    void applySearch(const std::string& text);
    // Kind 1: the root shows the whole corp in address-list order, another department its
    // direct members. Ends the search.
    void chooseDepartment(
        JTContactsDatabase& store, const std::string& corpID, std::int64_t nodeID);
    // Takes the person out of the full list and the shown rows.
    void removePerson(const Person& person);

    // What the table shows ----
    [[nodiscard]] bool isSearching() const { return !searchText_.empty(); }
    [[nodiscard]] const std::string& searchText() const { return searchText_; }
    [[nodiscard]] bool showsGroups() const
    {
        return kind_ == ContactListKind::Personal && !isSearching();
    }
    [[nodiscard]] long numberOfSections() const;
    [[nodiscard]] long numberOfRows(long section) const;
    // Builds the row's record when it has none yet; nullptr outside the rows.
    [[nodiscard]] Person personAt(long section, long row);
    // The group title of a section while groups show; "" otherwise.
    [[nodiscard]] std::string sectionTitle(long section) const;
    // The search symbol and every group title while groups show; empty otherwise.
    [[nodiscard]] std::vector<std::string> sectionIndexTitles() const;
    [[nodiscard]] std::size_t fullCount() const { return full_.size(); }
    [[nodiscard]] std::size_t shownCount() const { return shown_.size(); }
    // The lean row behind shown row `row` and its record when one was built already (else
    // nullptr), without reading the store; {nullptr, nullptr} outside the rows or while groups
    // show. Pickers test and tick whole lists through it.
    [[nodiscard]] std::pair<const JTContactListRow*, Person> shownRowAt(long row) const;
    // Every record of the full list or of the shown rows, built as needed.
    [[nodiscard]] std::vector<Person> fullList();
    [[nodiscard]] std::vector<Person> shownRows();
    [[nodiscard]] const std::vector<Group>& groups() const { return groups_; }
    [[nodiscard]] const std::string& rootDepartmentName() const { return rootName_; }
    [[nodiscard]] std::optional<std::int64_t> rootDepartmentID() const { return rootID_; }

    [[nodiscard]] static bool matches(const PXContactUIModel& person, const std::string& text);

private:
    // One person of a list: what his row shows and a search scans, and his record once built.
    struct Entry {
        JTContactListRow row;
        Person person;
    };
    [[nodiscard]] static Entry entryOf(Person person);
    [[nodiscard]] static bool matches(const JTContactListRow& row, const std::string& text);
    [[nodiscard]] Person corpPerson(const JTContacter& contacter) const;
    [[nodiscard]] Person personOfRow(const JTContactListRow& row) const;
    [[nodiscard]] std::vector<Entry>& shownSource()
    {
        return showsDepartment_ ? department_ : full_;
    }
    // Reads the records of those entries of `source` (none has one yet) from the store.
    void buildRecords(std::vector<Entry>& source, const std::vector<std::size_t>& indices);
    // The records of `source` in `order` (all of it when null), built as needed.
    [[nodiscard]] std::vector<Person> people(
        std::vector<Entry>& source, const std::vector<std::uint32_t>* order);
    void showAll();

    ContactListKind kind_;
    std::shared_ptr<JTContactsDatabase> store_;
    std::vector<Entry> full_;
    // A department's members while one is chosen; shown_ then indexes this list.
    std::vector<Entry> department_;
    bool showsDepartment_ = false;
    std::vector<std::uint32_t> shown_;
    std::vector<Group> groups_;
    std::string searchText_;
    std::string rootName_;
    std::optional<std::int64_t> rootID_;
    bool isRelateCorp_ = false;
};
