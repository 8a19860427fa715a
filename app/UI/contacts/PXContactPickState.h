// What one conference picking shares across its three lists, the related-corp chooser and the
// roots that chooser opens: the fixed people (chosen before, not changeable), the people added
// in the order added with their contact records for the selected-people bar, and the block that
// gets the result. Phones of both groups are also kept in hash sets, so a row's state, "全选"
// and the duplicate test cost one probe per row. People are matched by their number text.
// Main thread only.
#pragma once

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/common/JTContactSelector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PXContactPickState {
public:
    using Person = std::shared_ptr<PXContactUIModel>;
    using People = std::vector<Person>;
    // Gets the added people (the fixed ones are not in it), the shared list itself; the caller
    // dismisses the picker.
    using FinishBlock = std::function<void(const People& added)>;
    enum class RowState : std::uint8_t { Free = 1, Chosen = 2, Fixed = 3 };
    // More than this many participants (added and fixed) finish a picking.
    static constexpr std::size_t kMinParticipants = 3;

    [[nodiscard]] static std::shared_ptr<PXContactPickState> create(
        const People& fixed, FinishBlock finishBlock);

    [[nodiscard]] RowState stateOf(const std::string& phone) const;
    [[nodiscard]] bool isFixed(const std::string& phone) const
    {
        return fixedPhones_.contains(phone);
    }
    [[nodiscard]] bool isAdded(const std::string& phone) const
    {
        return addedKeys_.contains(phone);
    }
    // Appends the person and puts `entry` into the dictionary under its contacterID. A number
    // already added is refused (false).
    bool add(Person person, std::shared_ptr<JTContacter> entry);
    // Takes out the added person with that number and his dictionary entry; false when none.
    bool remove(const std::string& phone);

    [[nodiscard]] const People& addedUsers() const { return added_; }
    [[nodiscard]] const People& fixedUsers() const { return fixed_; }
    [[nodiscard]] const std::shared_ptr<JTContacterMap>& addedContacterDic() const { return dic_; }
    [[nodiscard]] std::size_t participants() const { return added_.size() + fixed_.size(); }
    [[nodiscard]] bool canFinish() const { return participants() >= kMinParticipants; }
    // Calls the finish block with the shared list; false (and nothing called) when too few
    // people take part.
    bool finish() const;
    // Room for `count` more people, so a long "全选" grows nothing on the way.
    void reserve(std::size_t count);

private:
    PXContactPickState() = default;

    People fixed_;
    People added_;
    std::unordered_set<std::string> fixedPhones_;
    // Number of an added person → the key of his dictionary entry.
    std::unordered_map<std::string, std::string> addedKeys_;
    std::shared_ptr<JTContacterMap> dic_ = std::make_shared<JTContacterMap>();
    FinishBlock finishBlock_;
};
