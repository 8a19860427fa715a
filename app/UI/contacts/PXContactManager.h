// The phone's address book in memory: one process-wide list of PXContactModel read once at
// launch on a background queue, and read again when access is granted later in the run.
// Screens take sorted snapshots and letter groups of it.
//
// Thread-safe: the list is guarded by the manager's lock; a snapshot taken while a reading runs
// holds the people read so far.
#pragma once

#include "app/UI/contacts/PXContactModel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PXLocalContactStore;

class PXContactManager : public std::enable_shared_from_this<PXContactManager> {
public:
    using Models = std::vector<std::shared_ptr<PXContactModel>>;
    using Groups = std::vector<std::shared_ptr<PXContactGroupModel>>;

    // Made once over PXLocalContactStore::shareStore().
    [[nodiscard]] static std::shared_ptr<PXContactManager> shareManager();
    static void releaseShareManager();  // tests
    [[nodiscard]] static std::shared_ptr<PXContactManager> create(
        std::shared_ptr<PXLocalContactStore> store);

    PXContactManager(const PXContactManager&) = delete;
    PXContactManager& operator=(const PXContactManager&) = delete;

    [[nodiscard]] const std::shared_ptr<PXLocalContactStore>& store() const { return store_; }

    // Schedules a reading on the default global queue and returns at once.
    void getAllContactsFromLocalADBook();
    // Reads the whole book on the calling thread, replacing what an earlier reading left.
    void allContactsFromLocalADBook();
    void addModelToMemoryArrayWithModel(const std::shared_ptr<PXContactModel>& model);
    void removeContactFromMemoryWithRecordID(const std::string& recordID);
    [[nodiscard]] Models getAllContactModelsArray();
    [[nodiscard]] long long personsCount();
    [[nodiscard]] bool completeReading() const { return completeReading_.load(); }

    // Ascending by nameOfpinyin as plain bytes (capitals before lower case).
    [[nodiscard]] static Models contactModelsArrayBySortingArray(Models models);
    // Letter groups, titles in the localised order of section titles, "#" last.
    [[nodiscard]] static Groups newGrpMdlsArrayWithModelsArray(const Models& models);
    // Calls `block` at once with the groups of the current snapshot.
    void contactGroupModelsArrayWithBlock(const std::function<void(const Groups&)>& block);

private:
    explicit PXContactManager(std::shared_ptr<PXLocalContactStore> store);

    std::shared_ptr<PXLocalContactStore> store_;
    std::mutex readingMutex_;
    std::recursive_mutex mutex_;
    Models allContactModelsArr_;
    std::atomic<bool> completeReading_ { false };
};
