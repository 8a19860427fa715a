// What one conference picking shares across its three lists, the related-corp chooser and the
// roots that chooser opens: the fixed people (chosen before, not changeable), the people added
// in the order added, and the block that gets the result. Phones of both groups are also kept
// in hash sets, so a row's state, "全选" and the duplicate test cost one probe per row. People
// are matched by their number text.
//
// A tick keeps only what the rows, the bar and the duplicate test need (a Pick); the person's
// records (his PXContactUIModel and the JTContacter of the bar and the dictionary) are made by
// the list that ticked him when first asked for, many at a time, so "全选" over a corp of tens
// of thousands makes none. The bar shows the added people in the order added. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactsSelectedBarSource.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/common/JTContactSelector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class PXContactPickState : public JTContactsSelectedBarSource {
public:
    using Person = std::shared_ptr<PXContactUIModel>;
    using People = std::vector<Person>;
    // Gets the added people (the fixed ones are not in it), the shared list itself; the caller
    // dismisses the picker.
    using FinishBlock = std::function<void(const People& added)>;
    enum class RowState : std::uint8_t { Free = 1, Chosen = 2, Fixed = 3 };
    // More than this many participants (added and fixed) finish a picking.
    static constexpr std::size_t kMinParticipants = 3;
    // Records made at once when the bar asks for one person who has none yet.
    static constexpr std::size_t kRecordsPerMake = 32;

    // One added person: what his row showed, and his records once made.
    struct Pick {
        std::string contacterID;
        std::string name;
        std::string phone;
        bool visible = false;
        // The corp membership his row stood for; 0 for other lists.
        std::int64_t membershipID = 0;
        Person person;
        std::shared_ptr<JTContacter> entry;
    };
    // Makes the missing records of picks ticked in one list; given with each tick.
    class RecordMaker {
    public:
        virtual ~RecordMaker() = default;
        // Sets `person` and `entry` of every pick given where they are null.
        virtual void makeRecords(std::span<Pick* const> picks) const = 0;
    };

    [[nodiscard]] static std::shared_ptr<PXContactPickState> create(
        const People& fixed, FinishBlock finishBlock);
    PXContactPickState(const PXContactPickState&) = delete;
    PXContactPickState& operator=(const PXContactPickState&) = delete;

    [[nodiscard]] RowState stateOf(const std::string& phone) const;
    [[nodiscard]] bool isFixed(const std::string& phone) const
    {
        return fixedPhones_.contains(phone);
    }
    [[nodiscard]] bool isAdded(const std::string& phone) const;
    // Appends the pick; `maker` makes his records later. A number already added is refused
    // (false).
    bool add(Pick pick, std::shared_ptr<const RecordMaker> maker);
    // Takes out the added person with that number; false when none.
    bool remove(const std::string& phone);

    [[nodiscard]] std::size_t addedCount() const { return picks_.size(); }
    // The added people in the order added, their records made where missing. The same list
    // object for the whole picking.
    [[nodiscard]] const People& addedUsers();
    [[nodiscard]] const People& fixedUsers() const { return fixed_; }
    // The added people's JTContacter by contacterID (made where missing). The same map object
    // for the whole picking, refilled when asked for after a change.
    [[nodiscard]] const std::shared_ptr<JTContacterMap>& addedContacterDic();
    [[nodiscard]] std::size_t participants() const { return picks_.size() + fixed_.size(); }
    [[nodiscard]] bool canFinish() const { return participants() >= kMinParticipants; }
    // Calls the finish block with the shared list; false (and nothing called) when too few
    // people take part.
    bool finish();
    // Room for `count` more people, so a long "全选" grows nothing on the way.
    void reserve(std::size_t count);

    // Overrides of JTContactsSelectedBarSource (the added people, in the order added):
    std::size_t selectedCount() override { return picks_.size(); }
    std::shared_ptr<JTContacter> selectedPersonAt(std::size_t index) override;

private:
    PXContactPickState() = default;
    // Makes the missing records of picks [from, to).
    void makeRecords(std::size_t from, std::size_t to);
    // The slot of `phone` in slots_: the one holding its pick, else the empty one it would go to.
    [[nodiscard]] std::size_t slotOf(std::string_view phone, std::uint64_t hash) const;
    // Sizes slots_ for `count` picks and puts every pick in it again.
    void rebuildSlots(std::size_t count);

    People fixed_;
    std::unordered_set<std::string> fixedPhones_;
    std::vector<Pick> picks_;
    // The makers given so far, and the one of each pick (same index as picks_).
    std::vector<std::shared_ptr<const RecordMaker>> makers_;
    std::vector<std::uint32_t> makerOf_;
    // The added numbers, open-addressed and at most half full: 0 is an empty slot, else the
    // high half of the number's hash and the pick's index + 1. No node or copy per number, so
    // "全选" costs one probe of this table per row.
    std::vector<std::uint64_t> slots_;
    People added_;
    std::shared_ptr<JTContacterMap> dic_ = std::make_shared<JTContacterMap>();
    // Bumped by every change; added_ and dic_ were filled at the numbers noted beside them.
    std::uint64_t version_ = 1;
    std::uint64_t addedVersion_ = 0;
    std::uint64_t dicVersion_ = 0;
    FinishBlock finishBlock_;
};
