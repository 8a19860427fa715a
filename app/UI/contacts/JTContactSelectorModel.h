// What the contact selector knows, without views: the people listed (one corp from the store,
// or a caller's list), their lettered sections, the choice and its limit, and the search.
//
// Sections are built on one data queue per appearance, one barrier block at a time, and a result
// replaces the shown sections on the main queue only when it is the newest asked for: a reload
// or keystroke overtaken by a later one is dropped, so results apply in keystroke order. The data
// queue never waits for the main queue.
//
// The choice (`selectedDic`) is the one map the bar reads. The limit counts the union of chosen
// and essential ids, so a person in both counts once. Main thread only, except the blocks this
// puts on its data queue, which touch nothing but what they were handed.
#pragma once

#include "app/UI/contacts/internal/ContactSections.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTContactSelector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContactsDatabase;

namespace foundation {
class DispatchQueue;
}

// One listed person; `searchKey` is the typed text when the row came from a store search.
struct JTContactSelectorRow {
    std::shared_ptr<JTContacter> contacter;
    std::string searchKey;
};

class JTContactSelectorModel : public std::enable_shared_from_this<JTContactSelectorModel> {
public:
    enum class SelectState : std::uint64_t { Chosen = 0, NotChosen = 1, Fixed = 2, Disabled = 3 };
    enum class ToggleResult { Applied, LimitReached };
    using Sections = contactsinternal::ContactSections<JTContactSelectorRow>;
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
    [[nodiscard]] const Sections& sections() const { return shown_; }
    // True when the last finished search found nobody.
    [[nodiscard]] bool showsNoResult() const { return noResult_; }
    // Rebuilds still queued or running.
    [[nodiscard]] bool isBusy() const { return pending_ > 0; }

    // Choosing ---
    [[nodiscard]] SelectState stateOf(const JTContacter& person) const;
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
    JTContactSelectorModel() = default;
    using Rows = std::vector<JTContactSelectorRow>;
    // Computes rows on the data queue, groups them there and hands them to the main queue.
    void schedule(std::function<Rows()> rows, bool isSearch);

    std::shared_ptr<JTContacterMap> selected_, disabled_, essential_;
    long limit_ = 0;
    std::optional<std::vector<std::shared_ptr<JTContacter>>> customed_;
    std::shared_ptr<foundation::DispatchQueue> dataQueue_;
    Sections shown_;
    bool noResult_ = false;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
};
