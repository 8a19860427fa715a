/*
 * Keeps the phone's contacts in one list that a background reading fills and callers copy out
 * sorted or grouped. A reading holds readingMutex_ throughout but takes mutex_ only briefly, to
 * clear the list and to add each person, so callers can take snapshots meanwhile. Snapshots copy
 * the pointers, not the people, so the models are shared between them.
 */
#include "app/UI/contacts/PXContactManager.h"

#include "app/Categories/LocalizedCompare.h"
#include "app/UI/contacts/FormatUtility.h"
#include "app/UI/contacts/PXLocalContactStore.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <utility>

namespace {

std::mutex sharedMutex;
std::shared_ptr<PXContactManager> sharedManager;

}  // namespace

std::shared_ptr<PXContactManager> PXContactManager::shareManager()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedManager)
        sharedManager = create(PXLocalContactStore::shareStore());
    return sharedManager;
}

// Whoever still holds the old manager keeps it alive; the next shareManager call makes a new one
// with an empty list.
void PXContactManager::releaseShareManager()
{
    std::lock_guard lock(sharedMutex);
    sharedManager.reset();
}

std::shared_ptr<PXContactManager> PXContactManager::create(
    std::shared_ptr<PXLocalContactStore> store)
{
    std::shared_ptr<PXContactManager> manager(new PXContactManager(std::move(store)));
    if (manager->store_) {
        // The manager owns the store and the store keeps this handler, so a strong pointer here
        // would keep both alive for good.
        std::weak_ptr<PXContactManager> weak = manager;
        // A grant later in the run fills the list without waiting for the next launch.
        manager->store_->setGrantHandler([weak] {
            if (auto self = weak.lock())
                self->getAllContactsFromLocalADBook();
        });
    }
    return manager;
}

PXContactManager::PXContactManager(std::shared_ptr<PXLocalContactStore> store)
    : store_(std::move(store))
{
}

void PXContactManager::getAllContactsFromLocalADBook()
{
    // A manager released before the queue gets to this block is simply not read into.
    std::weak_ptr<PXContactManager> weak = weak_from_this();
    foundation::DispatchQueue::global()->async([weak] {
        if (auto self = weak.lock())
            self->allContactsFromLocalADBook();
    });
}

void PXContactManager::allContactsFromLocalADBook()
{
    // A grant can start a reading while the launch's still runs: one at a time, each from empty.
    std::lock_guard reading(readingMutex_);
    {
        std::lock_guard lock(mutex_);
        allContactModelsArr_.clear();
    }
    if (store_) {
        store_->contactFromContactStoreByBlock([this](const foundation::Dictionary& person) {
            addModelToMemoryArrayWithModel(PXContactModel::modelWithContactDictionary(person));
        });
    }
    // Set even when there is no store, and left true while a later reading refills the list, so it
    // tells only that some reading has finished.
    completeReading_ = true;
}

void PXContactManager::addModelToMemoryArrayWithModel(const std::shared_ptr<PXContactModel>& model)
{
    if (!model)
        return;
    std::lock_guard lock(mutex_);
    allContactModelsArr_.push_back(model);
}

void PXContactManager::removeContactFromMemoryWithRecordID(const std::string& recordID)
{
    std::lock_guard lock(mutex_);
    // Searches from the end and removes at most one person, the last added with this id. A reverse
    // iterator's base lies one element further on: for a match at index 1, it.base() is index 2
    // and std::next(it).base() is index 1, the one to erase. The loop must stop there, as the
    // erase invalidates its iterators.
    for (auto it = allContactModelsArr_.rbegin(); it != allContactModelsArr_.rend(); ++it) {
        if ((*it)->contactDict.get("recordID").string() == recordID) {
            allContactModelsArr_.erase(std::next(it).base());
            return;
        }
    }
}

PXContactManager::Models PXContactManager::getAllContactModelsArray()
{
    std::lock_guard lock(mutex_);
    // The list is passed by value, so the sort works on a copy and the stored reading order stays.
    return contactModelsArrayBySortingArray(allContactModelsArr_);
}

long long PXContactManager::personsCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<long long>(allContactModelsArr_.size());
}

PXContactManager::Models PXContactManager::contactModelsArrayBySortingArray(Models models)
{
    // Stable, so people with equal keys keep the order they came in. The pointers must not be
    // null, which addModelToMemoryArrayWithModel ensures for the stored list.
    std::stable_sort(models.begin(), models.end(),
        [](const auto& a, const auto& b) { return a->nameOfpinyin < b->nameOfpinyin; });
    return models;
}

PXContactManager::Groups PXContactManager::newGrpMdlsArrayWithModelsArray(const Models& models)
{
    auto byTitle = FormatUtility::groupByChineseFirstCharacter(models);
    std::vector<std::string> titles;
    for (const auto& [title, people] : byTitle) {
        if (title != FormatUtility::kOtherGroupTitle)
            titles.push_back(title);
    }
    // "#" is placed last below, whatever the collation says of it.
    std::stable_sort(titles.begin(), titles.end(), LocalizedCaseInsensitiveLess {});
    Groups groups;
    // Titles B, # and A come out as A, B, #. People are sorted again within each group, so the
    // order of the input models matters only between equal keys.
    for (const auto& title : titles) {
        groups.push_back(PXContactGroupModel::groupModeWithgroupContactModelsArray(
            contactModelsArrayBySortingArray(byTitle[title]), title));
    }
    if (auto other = byTitle.find(FormatUtility::kOtherGroupTitle); other != byTitle.end()) {
        groups.push_back(PXContactGroupModel::groupModeWithgroupContactModelsArray(
            contactModelsArrayBySortingArray(other->second), FormatUtility::kOtherGroupTitle));
    }
    return groups;
}

void PXContactManager::contactGroupModelsArrayWithBlock(
    const std::function<void(const Groups&)>& block)
{
    // The snapshot's lock is released before the block runs, so the block may call the manager.
    // The groups are a local, so it must copy what it wants to keep.
    auto groups = newGrpMdlsArrayWithModelsArray(getAllContactModelsArray());
    if (block)
        block(groups);
}
