/*
 * Holds the people of one contacts list and works out which of them the table sees. They live in
 * full_, or in department_ while a department is chosen, and shown_ holds positions into whichever
 * of the two is current, so a change to that list must also rebuild or shift shown_. An unsearched
 * phone book is answered from groups_ instead. Loading fills full_, the filters recompute shown_,
 * and the table then asks by section and row. Corp rows start without a record, which buildRecords
 * makes when a row or a whole list is asked for.
 */
#include "app/UI/contacts/PXContactListModel.h"

#include "app/UI/contacts/PXContactManager.h"
#include "app/api/JTPlatformAPI.h"

#include <algorithm>
#include <numeric>

namespace {

// Records read at once when a row without one is asked for: more than a screen holds, so a
// scroll reads the store once every few screens.
constexpr std::size_t kRecordsPerRead = 32;

}  // namespace

PXContactListModel::PXContactListModel(ContactListKind kind)
    : kind_(kind)
{
}

// Makes an entry that has its record from the start. The row's membershipID is not filled, and
// nothing reads it, because buildRecords is asked only for entries without a record. The person
// must not be null.
PXContactListModel::Entry PXContactListModel::entryOf(Person person)
{
    Entry e;
    e.row.contacterID = person->ID;
    e.row.name = person->name;
    e.row.phone = person->phone;
    e.row.visible = person->visible;
    e.person = std::move(person);
    return e;
}

// Makes shown_ cover full_ one to one: five people give 0, 1, 2, 3, 4. It leaves searchText_
// alone, so callers empty that first.
void PXContactListModel::showAll()
{
    showsDepartment_ = false;
    department_.clear();
    shown_.resize(full_.size());
    std::iota(shown_.begin(), shown_.end(), 0u);
}

void PXContactListModel::loadPhoneBook(PXContactManager& manager)
{
    full_.clear();
    groups_.clear();
    for (const auto& model : manager.getAllContactModelsArray()) {
        auto person = PXContactUIModel::modelWithPXContactModel(*model);
        // The number of an invisible person is skipped by matches, so without this phone-book
        // numbers could not be searched.
        person->visible = true;
        full_.push_back(entryOf(std::move(person)));
    }
    // The block runs before this call returns, so groups_ is filled by the time the list is shown.
    manager.contactGroupModelsArrayWithBlock([this](const PXContactManager::Groups& groups) {
        for (const auto& g : groups) {
            Group group { g->groupTitle, {} };
            for (const auto& model : g->contactModelArr) {
                auto person = PXContactUIModel::modelWithPXContactModel(*model);
                person->visible = true;
                group.people.push_back(person);
            }
            groups_.push_back(std::move(group));
        }
    });
    searchText_.clear();
    showAll();
}

// The company is copied from rootName_, so the root's name has to be stored before the first
// record is made.
PXContactListModel::Person PXContactListModel::corpPerson(const JTContacter& contacter) const
{
    auto person = PXContactUIModel::modelWithJTContacter(contacter);
    person->company = rootName_;
    person->isRelateCorp = isRelateCorp_;
    return person;
}

PXContactListModel::Person PXContactListModel::personOfRow(const JTContactListRow& row) const
{
    // The row's person left the store after the list was read: what the row shows.
    JTContacter contacter;
    contacter.contacterID = row.contacterID;
    contacter.name = row.name;
    contacter.phone = row.phone;
    contacter.shortNum = row.shortNum;
    contacter.visible = row.visible;
    return corpPerson(contacter);
}

bool PXContactListModel::loadCorp(
    const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID, bool isRelateCorp)
{
    store_ = store;
    full_.clear();
    searchText_.clear();
    isRelateCorp_ = isRelateCorp;
    // A null store ends like a corp without a root: list, search text and root are emptied and the
    // caller gets false.
    auto root = store ? store->getRootDeptWithCorpID(corpID) : nullptr;
    if (!root) {
        rootName_.clear();
        rootID_.reset();
        showAll();
        return false;
    }
    rootName_ = root->deptName;
    rootID_ = root->deptID;
    auto rows = store->getContactListRowsWithCorpID(corpID, std::to_string(root->deptID));
    full_.reserve(rows.size());
    for (auto& row : rows)
        full_.push_back({ std::move(row), nullptr });
    showAll();
    return true;
}

void PXContactListModel::setCards(const std::vector<PXbCardModel>& cards)
{
    full_.clear();
    for (const auto& card : cards) {
        auto person = PXContactUIModel::modelWithPXbCardModel(card);
        person->ID = PXContactUIModel::cardIDWithPhone(card.phone);
        full_.push_back(entryOf(std::move(person)));
    }
    // shown_ still holds positions of the previous cards, so this must run even without a search.
    // The argument is searchText_ itself: applySearch assigns it to itself and must not clear it
    // before reading the text.
    applySearch(searchText_);
}

bool PXContactListModel::matches(const PXContactUIModel& person, const std::string& text)
{
    if (person.name.find(text) != std::string::npos)
        return true;
    return person.visible && person.phone.find(text) != std::string::npos;
}

// Scans the lean row alone, so a search over a large corp reads no records. Bytes are compared, so
// letter case counts.
bool PXContactListModel::matches(const JTContactListRow& row, const std::string& text)
{
    if (row.name.find(text) != std::string::npos)
        return true;
    return row.visible && row.phone.find(text) != std::string::npos;
}

void PXContactListModel::applySearch(const std::string& text)
{
    searchText_ = text;
    if (text.empty()) {
        showAll();
        return;
    }
    // Leaving the department first makes shown_ index full_ again, the list scanned below.
    showsDepartment_ = false;
    department_.clear();
    // The shown list keeps its capacity, so a keystroke allocates nothing here.
    shown_.clear();
    for (std::size_t i = 0; i < full_.size(); ++i) {
        if (matches(full_[i].row, text))
            shown_.push_back(static_cast<std::uint32_t>(i));
    }
}

// Members get their records at once, unlike the rows of loadCorp. Without a root the previous
// rootName_ stays and the node is treated as an ordinary department.
void PXContactListModel::chooseDepartment(
    JTContactsDatabase& store, const std::string& corpID, std::int64_t nodeID)
{
    searchText_.clear();
    shown_.clear();
    department_.clear();
    showsDepartment_ = true;
    auto root = store.getRootDeptWithCorpID(corpID);
    if (root)
        rootName_ = root->deptName;
    if (root && root->deptID == nodeID) {
        for (const auto& c : store.getAllLocalContacterWithCorpIDByPriority(corpID))
            department_.push_back(entryOf(corpPerson(*c)));
    } else {
        // Ids compare as decimal text; members of sub-departments only are left out.
        const std::string node = std::to_string(nodeID);
        // Whole ids are compared: for node 7, a person with orgs 7 and 12 stays, while one with
        // only 17 is left out.
        for (const auto& c : store.getLocalContactersWithCorpID(corpID, node)) {
            auto orgs = c->orgIDs();
            if (std::find(orgs.begin(), orgs.end(), node) != orgs.end())
                department_.push_back(entryOf(corpPerson(*c)));
        }
    }
    shown_.resize(department_.size());
    std::iota(shown_.begin(), shown_.end(), 0u);
}

void PXContactListModel::removePerson(const Person& person)
{
    std::vector<Entry>& source = shownSource();
    // Compares pointers, so it finds only a record that this list itself handed out.
    auto same = [&](const Entry& e) { return e.person == person; };
    auto shownAt = std::find_if(source.begin(), source.end(), same);
    if (shownAt != source.end()) {
        const auto index = static_cast<std::uint32_t>(shownAt - source.begin());
        // Later positions move down to follow the erase from source. With shown_ at 0, 2, 5 and
        // index 2 removed, the 2 goes and the 5 becomes 4, leaving 0, 4.
        std::erase(shown_, index);
        for (auto& i : shown_)
            i -= i > index ? 1 : 0;
        source.erase(shownAt);
    }
    // shown_ needs no shift for this second erase, since it indexes department_ for now and is
    // rebuilt when full_ is shown again.
    if (showsDepartment_) {
        // A department's entries are records of their own: the full list knows the person by
        // his id (one row per person in a corp list).
        std::erase_if(full_, [&](const Entry& e) {
            return e.person == person || (person && e.row.contacterID == person->ID);
        });
    }
}

long PXContactListModel::numberOfSections() const
{
    return showsGroups() ? static_cast<long>(groups_.size()) : 1;
}

long PXContactListModel::numberOfRows(long section) const
{
    if (showsGroups()) {
        return section >= 0 && section < static_cast<long>(groups_.size())
            ? static_cast<long>(groups_[static_cast<std::size_t>(section)].people.size())
            : 0;
    }
    return static_cast<long>(shown_.size());
}

// Asks for all the records in one store call, then walks records and entries in step. next
// advances only on a match: if A, B and C are asked for and B has left, the store returns A and C;
// at B the waiting record is C, so B is made from its row, and C then matches. Without a store,
// each entry is made from its row. Either way the entry ends with a record and is not read again.
void PXContactListModel::buildRecords(
    std::vector<Entry>& source, const std::vector<std::size_t>& indices)
{
    std::vector<std::int64_t> ids;
    ids.reserve(indices.size());
    for (std::size_t index : indices)
        ids.push_back(source[index].row.membershipID);
    auto records
        = store_ ? store_->getContactsWithMembershipIDs(ids) : JTContactsDatabase::Contacts {};
    std::size_t next = 0;
    for (std::size_t index : indices) {
        Entry& e = source[index];
        // Records come back in the order asked for, without those that left the store.
        if (next < records.size() && records[next]->contacterID == e.row.contacterID)
            e.person = corpPerson(*records[next++]);
        else
            e.person = personOfRow(e.row);
    }
}

PXContactListModel::Person PXContactListModel::personAt(long section, long row)
{
    if (row < 0 || section < 0)
        return nullptr;
    if (showsGroups()) {
        if (section >= static_cast<long>(groups_.size()))
            return nullptr;
        const auto& people = groups_[static_cast<std::size_t>(section)].people;
        return row < static_cast<long>(people.size()) ? people[static_cast<std::size_t>(row)]
                                                      : nullptr;
    }
    if (row >= static_cast<long>(shown_.size()))
        return nullptr;
    std::vector<Entry>& source = shownSource();
    const auto at = static_cast<std::size_t>(row);
    // In a long corp list, asking for row 0 builds rows 0 to 31, and the next read comes at row
    // 32. Rows with a record are passed over: after a jump to row 100, stepping back to 99 builds
    // 99 and 132 to 162.
    if (!source[shown_[at]].person) {
        // This row and the next ones shown that have no record yet.
        std::vector<std::size_t> indices;
        for (std::size_t r = at; r < shown_.size() && indices.size() < kRecordsPerRead; ++r) {
            if (!source[shown_[r]].person)
                indices.push_back(shown_[r]);
        }
        buildRecords(source, indices);
    }
    return source[shown_[at]].person;
}

// The row pointer leads into the list's own vector, so use it before the list is next loaded,
// filtered or shortened.
std::pair<const JTContactListRow*, PXContactListModel::Person> PXContactListModel::shownRowAt(
    long row) const
{
    if (showsGroups() || row < 0 || row >= static_cast<long>(shown_.size()))
        return { nullptr, nullptr };
    const std::vector<Entry>& source = showsDepartment_ ? department_ : full_;
    const Entry& e = source[shown_[static_cast<std::size_t>(row)]];
    return { &e.row, e.person };
}

std::vector<PXContactListModel::Person> PXContactListModel::people(
    std::vector<Entry>& source, const std::vector<std::uint32_t>* order)
{
    const std::size_t n = order ? order->size() : source.size();
    auto indexAt = [&](std::size_t i) -> std::size_t { return order ? (*order)[i] : i; };
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < n; ++i) {
        if (!source[indexAt(i)].person)
            missing.push_back(indexAt(i));
    }
    if (!missing.empty())
        buildRecords(source, missing);
    std::vector<Person> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(source[indexAt(i)].person);
    return out;
}

std::vector<PXContactListModel::Person> PXContactListModel::fullList()
{
    return people(full_, nullptr);
}

std::vector<PXContactListModel::Person> PXContactListModel::shownRows()
{
    return people(shownSource(), &shown_);
}

std::string PXContactListModel::sectionTitle(long section) const
{
    if (!showsGroups() || section < 0 || section >= static_cast<long>(groups_.size()))
        return {};
    return groups_[static_cast<std::size_t>(section)].title;
}

// Titles run one ahead of sections because of the search symbol: with groups A, B and #, title 1
// belongs to section 0.
std::vector<std::string> PXContactListModel::sectionIndexTitles() const
{
    if (!showsGroups())
        return {};
    std::vector<std::string> titles { kSearchIndexTitle };
    for (const auto& g : groups_)
        titles.push_back(g.title);
    return titles;
}
