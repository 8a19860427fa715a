// What one list of the contacts tab shows, without views: the full list of its kind, the rows
// shown (a search's matches, a department's members), the phone book's letter groups and index
// titles. Kind 0 is the phone book, 1 a corp's address book, 2 the business cards.
//
// Searches always run over the full list (a department choice never narrows a later search):
// a person matches when his name contains the text, or his number does and he is visible
// (an invisible person's number is not shown, so it must not be found either).
//
// Main thread only.
#pragma once

#include "app/UI/contacts/PXContactUIModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContactsDatabase;
class PXContactManager;

enum class ContactListKind : std::uint64_t { Personal = 0, Enterprise = 1, BCard = 2 };

class PXContactListModel {
public:
    using Person = std::shared_ptr<PXContactUIModel>;
    struct Group {
        std::string title;
        std::vector<Person> people;
    };
    // The first index title, before the letters: the search symbol (a glyph every font here
    // draws).
    static constexpr const char* kSearchIndexTitle = "搜";

    explicit PXContactListModel(ContactListKind kind);

    [[nodiscard]] ContactListKind kind() const { return kind_; }

    // Loading ----
    // Kind 0: a sorted snapshot of the manager's people and their letter groups, all visible.
    void loadPhoneBook(PXContactManager& manager);
    // Kind 1: every live person of the corp's department tree, in address-list order, with
    // company = the root department's name. False (and an empty list) without a root.
    bool loadCorp(JTContactsDatabase& store, const std::string& corpID, bool isRelateCorp);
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
    [[nodiscard]] Person personAt(long section, long row) const;
    // The group title of a section while groups show; "" otherwise.
    [[nodiscard]] std::string sectionTitle(long section) const;
    // The search symbol and every group title while groups show; empty otherwise.
    [[nodiscard]] std::vector<std::string> sectionIndexTitles() const;
    [[nodiscard]] const std::vector<Person>& fullList() const { return full_; }
    [[nodiscard]] const std::vector<Person>& shownRows() const { return shown_; }
    [[nodiscard]] const std::vector<Group>& groups() const { return groups_; }
    [[nodiscard]] const std::string& rootDepartmentName() const { return rootName_; }
    [[nodiscard]] std::optional<std::int64_t> rootDepartmentID() const { return rootID_; }

    [[nodiscard]] static bool matches(const PXContactUIModel& person, const std::string& text);

private:
    [[nodiscard]] Person corpPerson(const JTContacter& contacter) const;

    ContactListKind kind_;
    std::vector<Person> full_;
    std::vector<Person> shown_;
    std::vector<Group> groups_;
    std::string searchText_;
    std::string rootName_;
    std::optional<std::int64_t> rootID_;
    bool isRelateCorp_ = false;
};
