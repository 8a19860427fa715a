#include "app/UI/contacts/PXContactListModel.h"

#include "app/UI/contacts/PXContactManager.h"
#include "app/contacts/JTContactsDatabase.h"

#include <algorithm>

PXContactListModel::PXContactListModel(ContactListKind kind)
    : kind_(kind)
{
}

void PXContactListModel::loadPhoneBook(PXContactManager& manager)
{
    full_.clear();
    groups_.clear();
    for (const auto& model : manager.getAllContactModelsArray()) {
        auto person = PXContactUIModel::modelWithPXContactModel(*model);
        person->visible = true;
        full_.push_back(person);
    }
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
    shown_ = full_;
}

PXContactListModel::Person PXContactListModel::corpPerson(const JTContacter& contacter) const
{
    auto person = PXContactUIModel::modelWithJTContacter(contacter);
    person->company = rootName_;
    person->isRelateCorp = isRelateCorp_;
    return person;
}

bool PXContactListModel::loadCorp(
    JTContactsDatabase& store, const std::string& corpID, bool isRelateCorp)
{
    full_.clear();
    shown_.clear();
    searchText_.clear();
    isRelateCorp_ = isRelateCorp;
    auto root = store.getRootDeptWithCorpID(corpID);
    if (!root) {
        rootName_.clear();
        rootID_.reset();
        return false;
    }
    rootName_ = root->deptName;
    rootID_ = root->deptID;
    for (const auto& c : store.getLocalContactersWithCorpID(corpID, std::to_string(root->deptID)))
        full_.push_back(corpPerson(*c));
    shown_ = full_;
    return true;
}

void PXContactListModel::setCards(const std::vector<PXbCardModel>& cards)
{
    full_.clear();
    for (const auto& card : cards) {
        auto person = PXContactUIModel::modelWithPXbCardModel(card);
        person->ID = PXContactUIModel::cardIDWithPhone(card.phone);
        full_.push_back(person);
    }
    applySearch(searchText_);
}

bool PXContactListModel::matches(const PXContactUIModel& person, const std::string& text)
{
    if (person.name.find(text) != std::string::npos)
        return true;
    return person.visible && person.phone.find(text) != std::string::npos;
}

void PXContactListModel::applySearch(const std::string& text)
{
    searchText_ = text;
    if (text.empty()) {
        shown_ = full_;
        return;
    }
    shown_.clear();
    for (const auto& person : full_) {
        if (matches(*person, text))
            shown_.push_back(person);
    }
}

void PXContactListModel::chooseDepartment(
    JTContactsDatabase& store, const std::string& corpID, std::int64_t nodeID)
{
    searchText_.clear();
    shown_.clear();
    auto root = store.getRootDeptWithCorpID(corpID);
    if (root)
        rootName_ = root->deptName;
    if (root && root->deptID == nodeID) {
        for (const auto& c : store.getAllLocalContacterWithCorpIDByPriority(corpID))
            shown_.push_back(corpPerson(*c));
        return;
    }
    // Ids compare as decimal text; members of sub-departments only are left out.
    const std::string node = std::to_string(nodeID);
    for (const auto& c : store.getLocalContactersWithCorpID(corpID, node)) {
        auto orgs = c->orgIDs();
        if (std::find(orgs.begin(), orgs.end(), node) != orgs.end())
            shown_.push_back(corpPerson(*c));
    }
}

void PXContactListModel::removePerson(const Person& person)
{
    std::erase(full_, person);
    std::erase(shown_, person);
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

PXContactListModel::Person PXContactListModel::personAt(long section, long row) const
{
    if (row < 0 || section < 0)
        return nullptr;
    const std::vector<Person>* rows = &shown_;
    if (showsGroups()) {
        if (section >= static_cast<long>(groups_.size()))
            return nullptr;
        rows = &groups_[static_cast<std::size_t>(section)].people;
    }
    return row < static_cast<long>(rows->size()) ? (*rows)[static_cast<std::size_t>(row)] : nullptr;
}

std::string PXContactListModel::sectionTitle(long section) const
{
    if (!showsGroups() || section < 0 || section >= static_cast<long>(groups_.size()))
        return {};
    return groups_[static_cast<std::size_t>(section)].title;
}

std::vector<std::string> PXContactListModel::sectionIndexTitles() const
{
    if (!showsGroups())
        return {};
    std::vector<std::string> titles { kSearchIndexTitle };
    for (const auto& g : groups_)
        titles.push_back(g.title);
    return titles;
}
