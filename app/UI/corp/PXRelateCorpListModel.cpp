// Related corps: two lists, their edit-mode selections and the per-row marks derived from them.
// Marks are recomputed from the selections after every change, so a row's mark is kSelected
// exactly when its corp is in its section's selection.
#include "app/UI/corp/PXRelateCorpListModel.h"

#include "app/account/JTProfile.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

// Compares by id alone, because a selection holds copies whose other fields, such as the member
// count, may differ from the list's entry.
bool contains(const PXRelateCorpListModel::Corps& corps, std::int64_t id)
{
    return std::any_of(
        corps.begin(), corps.end(), [id](const PXRelateCorpInfoModel& c) { return c.id == id; });
}

// Removes each entry with this id; an id that is not there changes nothing.
void removeID(PXRelateCorpListModel::Corps& corps, std::int64_t id)
{
    std::erase_if(corps, [id](const PXRelateCorpInfoModel& c) { return c.id == id; });
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required,
// as download() relies on weak_from_this().
std::shared_ptr<PXRelateCorpListModel> PXRelateCorpListModel::create(
    Corps downloaded, Corps others, Downloader downloader)
{
    return std::shared_ptr<PXRelateCorpListModel>(
        new PXRelateCorpListModel(std::move(downloaded), std::move(others), std::move(downloader)));
}

// Without a current corp the id falls back to "0".
PXRelateCorpListModel::PXRelateCorpListModel(Corps downloaded, Corps others, Downloader downloader)
    : downloaded_(std::move(downloaded))
    , others_(std::move(others))
    , corpID_(JTProfile::shareInstance()->getCorpID().value_or("0"))
    , store_(JTContactsDatabase::create())
    , downloader_(std::move(downloader))
{
    // An empty downloader selects the service call; a caller can pass its own to replace it.
    if (!downloader_) {
        downloader_ = [](const std::string& corp, const std::string& relate,
                          std::function<void()> success, JTFailureBlock failure) {
            JTPlatformManager::getRelateCorpContactsWithCorpID(
                corp, relate, false, std::move(success), std::move(failure));
        };
    }
    refreshSelectTypes();
}

// Returns a reference to the live list, which a finished download or a deletion changes. Copy it
// before starting either while still reading it. An unknown section gets a static empty list, so
// the reference stays valid.
const PXRelateCorpListModel::Corps& PXRelateCorpListModel::corps(long section) const
{
    static const Corps kNone;
    return section == kDownloadedSection ? downloaded_ : section == kOtherSection ? others_ : kNone;
}

const std::vector<int>& PXRelateCorpListModel::selectTypes(long section) const
{
    static const std::vector<int> kNone;
    return section == kDownloadedSection ? downloadedTypes_
        : section == kOtherSection       ? otherTypes_
                                         : kNone;
}

// A row out of range or an unknown section counts as kUnselected instead of reading past the end.
int PXRelateCorpListModel::selectType(long section, long row) const
{
    const auto& types = selectTypes(section);
    return row >= 0 && static_cast<std::size_t>(row) < types.size()
        ? types[static_cast<std::size_t>(row)]
        : kUnselected;
}

const PXRelateCorpListModel::Corps& PXRelateCorpListModel::selection(long section) const
{
    static const Corps kNone;
    return section == kDownloadedSection ? downloadedSelection_
        : section == kOtherSection       ? otherSelection_
                                         : kNone;
}

// Rebuilds both mark lists in row order, so index i of a mark list belongs to row i of its
// section. With downloaded ids 7 and 9 and only 9 selected, the marks are 1, 2. Call it after each
// change to a list or a selection.
void PXRelateCorpListModel::refreshSelectTypes()
{
    downloadedTypes_.clear();
    for (const auto& corp : downloaded_)
        downloadedTypes_.push_back(
            contains(downloadedSelection_, corp.id) ? kSelected : kUnselected);
    otherTypes_.clear();
    for (const auto& corp : others_)
        otherTypes_.push_back(contains(otherSelection_, corp.id) ? kSelected : kUnselected);
}

void PXRelateCorpListModel::toggleEdit()
{
    isEdit_ = !isEdit_;
    // Reset so that the next selectAll() selects instead of clearing.
    isSelectAll_ = false;
    refreshSelectTypes();
}

void PXRelateCorpListModel::toggleSelection(long section, long row)
{
    const Corps& list = corps(section);
    if (!isEdit_ || row < 0 || static_cast<std::size_t>(row) >= list.size())
        return;
    // An unknown section has an empty list and has already returned above, so anything but the
    // downloaded section is section 1 here.
    Corps& chosen = section == kDownloadedSection ? downloadedSelection_ : otherSelection_;
    const PXRelateCorpInfoModel& corp = list[static_cast<std::size_t>(row)];
    if (contains(chosen, corp.id))
        removeID(chosen, corp.id);
    else
        chosen.push_back(corp);
    refreshSelectTypes();
}

// The flag decides, not the selections themselves: the first call copies both lists and sets it,
// the second leaves both selections empty and clears it. Single rows toggled in between do not
// change the flag.
void PXRelateCorpListModel::selectAll()
{
    downloadedSelection_.clear();
    otherSelection_.clear();
    if (!isSelectAll_) {
        downloadedSelection_ = downloaded_;
        otherSelection_ = others_;
    }
    isSelectAll_ = !isSelectAll_;
    refreshSelectTypes();
}

void PXRelateCorpListModel::download(const std::string& relateCorpID, Done done)
{
    // Counted before the call, because a downloader may finish at once; both completions count
    // down again.
    ++inFlight_;
    std::weak_ptr<PXRelateCorpListModel> weak = weak_from_this();
    downloader_(
        corpID_, relateCorpID,
        [weak, relateCorpID, done] {
            auto self = weak.lock();
            // When the model is gone, `done` is not called either.
            if (!self)
                return;
            --self->inFlight_;
            // Copied out while the corp is still in others_, since the store needs the whole entry
            // and the corp is removed from that list further down. If it has already left, this
            // stays empty and nothing is removed.
            Corps fetched;
            for (const auto& corp : self->others_) {
                if (std::to_string(corp.id) == relateCorpID)
                    fetched.push_back(corp);
            }
            if (self->store_) {
                if (!self->store_->insertRelateCorpListsWithCorpArr(fetched, self->corpID_))
                    foundation::logWarning("corp", "related corp not recorded: " + relateCorpID);
                // Read only after the insert, so the new list can include the corp just recorded.
                // It replaces the old list as a whole.
                self->downloaded_
                    = self->store_->getHadDownloadRelateCorpsWithCorpID(self->corpID_);
            }
            if (!fetched.empty())
                removeID(self->others_, fetched.front().id);
            // A corp that left its section leaves its selection too.
            std::erase_if(self->otherSelection_,
                [&](const PXRelateCorpInfoModel& c) { return !contains(self->others_, c.id); });
            std::erase_if(self->downloadedSelection_,
                [&](const PXRelateCorpInfoModel& c) { return !contains(self->downloaded_, c.id); });
            // Follows the clean-up of both selections and comes before `done`, so the callback
            // sees lists and marks that agree.
            self->refreshSelectTypes();
            if (done)
                done(true);
        },
        [weak, relateCorpID, done](const JTError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->inFlight_;
            foundation::logWarning("corp",
                "related corp " + relateCorpID + " download failed: " + error.displayText());
            if (done)
                done(false);
        });
}

void PXRelateCorpListModel::downloadSelected(const Done& done)
{
    // A copy, because a finished download erases its corp from otherSelection_, possibly while
    // this loop runs. With nothing selected, `done` is never called.
    const Corps chosen = otherSelection_;
    for (const auto& corp : chosen)
        download(std::to_string(corp.id), done);
}

bool PXRelateCorpListModel::deleteSelected()
{
    // Taken before the selection is cleared, as it is the return value.
    const bool any = !downloadedSelection_.empty();
    // Walks the selection while changing only the two lists, so the iteration stays valid; the
    // selection itself is cleared after the loop.
    for (const auto& corp : downloadedSelection_) {
        if (store_ && !store_->deleteCorp(std::to_string(corp.id)))
            foundation::logWarning("corp", "related corp not deleted: " + std::to_string(corp.id));
        removeID(downloaded_, corp.id);
        PXRelateCorpInfoModel moved = corp;
        // Section 1 entries carry no local contacts, so the old count is dropped from the copy.
        moved.corpMembersNum = 0;
        others_.push_back(moved);
    }
    downloadedSelection_.clear();
    otherSelection_.clear();
    // Edit mode ends even when nothing was deleted, so the caller has to refresh its controls in
    // both cases.
    isEdit_ = false;
    isSelectAll_ = false;
    refreshSelectTypes();
    return any;
}
