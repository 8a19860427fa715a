// What the contact selector knows, without views: the people listed (one corp from the store,
// or a caller's list), their lettered sections, the choice and its limit, and the search.
//
// Sections are built on one data queue per appearance, one barrier block at a time, and a result
// replaces the shown sections on the main queue only when it is the newest asked for: a reload
// or keystroke overtaken by a later one is dropped, so results apply in keystroke order. The data
// queue never waits for the main queue.
//
// A corp of tens of thousands is listed from lean rows (id, name, pinyin); a person's full record
// is read from the store when his row is first shown (with the next rows shown, a screenful at a
// time) or picked. The data queue reads the first screenful before handing a listing over, so
// showing it reads nothing on the main thread; a replaced listing is freed off it.
//
// The last corp listing read (its rows and sections) is kept for the process and shown again
// by the next opening while no contacts store has written since (JTContactsDatabase::
// changeCount): opening the selector again reads the store only for the first screenful.
//
// The choice (`selectedDic`) is the one map the bar reads. The limit counts the union of chosen
// and essential ids, so a person in both counts once. Main thread only, except the blocks this
// puts on its data queue, which touch nothing but what they were handed.
#pragma once

#include "app/UI/contacts/internal/ContactSections.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTContactSelector.h"
#include "app/contacts/JTContactsDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}

// What one row's cell shows; `searchKey` is the typed text when the row came from a store search.
struct JTContactSelectorRow {
    std::shared_ptr<JTContacter> contacter;
    std::string searchKey;
};

class JTContactSelectorModel : public std::enable_shared_from_this<JTContactSelectorModel> {
public:
    enum class SelectState : std::uint64_t { Chosen = 0, NotChosen = 1, Fixed = 2, Disabled = 3 };
    enum class ToggleResult { Applied, LimitReached };
    // Each row is an index into the listing's entries (see entryAt and rowAt).
    using Sections = contactsinternal::ContactSections<std::uint32_t>;
    // The store the model reads on its data queue (made on the main thread).
    using StoreFactory = std::function<std::shared_ptr<JTContactsDatabase>()>;

    // Absent maps become new empty ones. `customed` set: the caller's list is listed instead of
    // the store's corp.
    [[nodiscard]] static std::shared_ptr<JTContactSelectorModel> create(
        std::shared_ptr<JTContacterMap> selected, std::shared_ptr<JTContacterMap> disabled,
        std::shared_ptr<JTContacterMap> essential, long selectedLimit,
        std::optional<std::vector<std::shared_ptr<JTContacter>>> customed = std::nullopt);

    // Runs on the main queue after the shown sections changed.
    std::function<void()> onSectionsChanged;
    StoreFactory storeFactory;  // default: the signed-in user's store
    std::string selectorCorpID;  // empty: the current corp, taken at the first reload

    // Listing ---
    // A new data queue; lists the corp (or the caller's list) again, dropping a search.
    void reload();
    // Empties the shown sections at once and lists the hits of `text` when they come. The store
    // search matches name, phone, pinyin and initials; a person whose number may not be shown
    // is not found by his number alone.
    void search(const std::string& text);
    [[nodiscard]] const Sections& sections() const { return *shown_->sections; }
    // What row `row` of section `section` of sections() shows and is grouped by (bounds are the
    // caller's to keep).
    [[nodiscard]] const JTContactPickerRow& entryAt(std::size_t section, std::size_t row) const;
    // The row's cell contents; its record is read from the store (with the next rows shown)
    // when it has none yet. A person who left the store meanwhile is what his row shows.
    [[nodiscard]] JTContactSelectorRow rowAt(std::size_t section, std::size_t row);
    // True when the last finished search found nobody.
    [[nodiscard]] bool showsNoResult() const { return noResult_; }
    // Rebuilds still queued or running.
    [[nodiscard]] bool isBusy() const { return pending_ > 0; }

    // Choosing ---
    [[nodiscard]] SelectState stateOf(const std::string& contacterID) const;
    [[nodiscard]] SelectState stateOf(const JTContacter& person) const
    {
        return stateOf(person.contacterID);
    }
    // Ticks (Chosen) or unticks (NotChosen) the person. A tick over the limit changes nothing.
    ToggleResult selectChanged(const std::shared_ptr<JTContacter>& person, SelectState newState);
    void remove(const JTContacter& person);
    // The chosen people with every essential one added (an essential entry wins).
    [[nodiscard]] JTContacterMap confirmedSelection() const;
    [[nodiscard]] std::size_t countTowardsLimit() const;

    [[nodiscard]] long selectedLimit() const { return limit_; }
    [[nodiscard]] bool isCustomed() const { return customed_.has_value(); }
    [[nodiscard]] const std::shared_ptr<JTContacterMap>& selectedDic() const { return selected_; }
    [[nodiscard]] const std::shared_ptr<JTContacterMap>& essentialSelectedDic() const
    {
        return essential_;
    }
    [[nodiscard]] const std::shared_ptr<JTContacterMap>& disEnableSelectedDic() const
    {
        return disabled_;
    }

    // Whether `person` is a hit of `text` by name or pinyin alone (ASCII case ignored), i.e.
    // found without his number.
    [[nodiscard]] static bool matchesWithoutPhone(
        const JTContacter& person, const std::string& text);

private:
    using Entries = std::vector<JTContactPickerRow>;
    // One listing as shown: the people read (records built so far beside them, same index),
    // their sections, and the store their records are read from. Entries and sections never
    // change once made, so the kept corp listing shares them.
    struct Listing {
        std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
        std::vector<std::shared_ptr<JTContacter>> records;
        std::shared_ptr<const Sections> sections = std::make_shared<const Sections>();
        bool grouped = false;  // sections made by the read
        std::string searchKey;
        std::shared_ptr<JTContactsDatabase> store;
    };
    // Reads a listing's entries (and, for a caller's list, its records) on the data queue.
    using Read = std::function<void(Listing&)>;
    // The corp's listing: the kept one when the store has not written since it was read, else
    // read now (and kept). Data queue.
    static void readCorp(Listing& listing, const std::string& corpID);

    JTContactSelectorModel() = default;
    // Reads on the data queue, groups there, reads the first screenful's records and hands the
    // listing to the main queue.
    void schedule(
        Read read, std::shared_ptr<JTContactsDatabase> store, std::string searchKey, bool isSearch);
    // Shows `listing`; the one it replaces is freed off the main thread.
    void show(std::shared_ptr<Listing> listing);
    static void releaseOffMain(std::shared_ptr<Listing> listing);
    // Reads the records of those entries (none has one yet).
    static void buildRecords(Listing& listing, const std::vector<std::uint32_t>& indices);
    // The entries of up to `count` rows in display order from (section, row) on that have no
    // record yet.
    static std::vector<std::uint32_t> missingRecords(
        const Listing& listing, std::size_t section, std::size_t row, std::size_t count);

    std::shared_ptr<JTContacterMap> selected_, disabled_, essential_;
    long limit_ = 0;
    std::optional<std::vector<std::shared_ptr<JTContacter>>> customed_;
    std::shared_ptr<foundation::DispatchQueue> dataQueue_;
    std::shared_ptr<Listing> shown_ = std::make_shared<Listing>();
    bool noResult_ = false;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
};
