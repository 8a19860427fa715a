// The conference picking. Records are made in runs of picks that share a maker, so a list's
// maker reads the store once per run instead of once per person.
#include "app/UI/contacts/PXContactPickState.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>

namespace {

// Selects the high 32 bits of a slot, the hash half. The low 32 bits hold the pick's index + 1.
constexpr std::uint64_t kTagMask = ~std::uint64_t { UINT32_MAX };

std::uint64_t hashOf(std::string_view phone)
{
    return std::hash<std::string_view> {}(phone);
}

}  // namespace

std::shared_ptr<PXContactPickState> PXContactPickState::create(
    const People& fixed, FinishBlock finishBlock)
{
    std::shared_ptr<PXContactPickState> state(new PXContactPickState());
    // Null people are dropped here, so participants() counts only real ones and fixed_ can be read
    // without null tests.
    for (const auto& person : fixed) {
        if (!person)
            continue;
        state->fixed_.push_back(person);
        state->fixedPhones_.insert(person->phone);
    }
    state->finishBlock_ = std::move(finishBlock);
    return state;
}

PXContactPickState::RowState PXContactPickState::stateOf(const std::string& phone) const
{
    // Fixed is tested first, so a number in both groups shows as Fixed.
    if (isFixed(phone))
        return RowState::Fixed;
    return isAdded(phone) ? RowState::Chosen : RowState::Free;
}

// Linear probing from the hash's low bits. The table must not be empty, its size must be a power
// of two for the mask to work, and it needs a free slot, or the search for an absent number would
// not end.
std::size_t PXContactPickState::slotOf(std::string_view phone, std::uint64_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = hash & kTagMask;
    // With 16 slots the mask is 15: a hash ending in 0x2F starts at slot 15, and the next probe
    // wraps to (15 + 1) & 15 = 0.
    std::size_t at = hash & mask;
    // Another number's pick is read only when its hash half matches: rarely.
    while (slots_[at] != 0
        && ((slots_[at] & kTagMask) != tag
            || picks_[static_cast<std::uint32_t>(slots_[at]) - 1].phone != phone))
        at = (at + 1) & mask;
    return at;
}

void PXContactPickState::rebuildSlots(std::size_t count)
{
    // A count of 3 gives the minimum of 16 slots; 10 gives bit_ceil(20) = 32. The count must not
    // be below picks_.size(), or the table would be over half full.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(16, count * 2)), 0);
    for (std::size_t i = 0; i < picks_.size(); ++i) {
        const std::uint64_t hash = hashOf(picks_[i].phone);
        // The + 1 keeps the pick at index 0 from looking like an empty slot.
        slots_[slotOf(picks_[i].phone, hash)] = (hash & kTagMask) | (i + 1);
    }
}

bool PXContactPickState::isAdded(const std::string& phone) const
{
    // Before the first add there are no slots, and slotOf() would read outside the table.
    return !slots_.empty() && slots_[slotOf(phone, hashOf(phone))] != 0;
}

bool PXContactPickState::add(Pick pick, std::shared_ptr<const RecordMaker> maker)
{
    assert(maker && "a pick needs the maker of its records");
    if (!maker)
        return false;
    assert(picks_.size() < UINT32_MAX && "pick indexes fit the slots");
    // Must come before slotOf(), since a rebuild moves the slots. With 8 picks in 16 slots, the
    // ninth needs 18, so the table is rebuilt for 16 picks with 32 slots.
    if ((picks_.size() + 1) * 2 > slots_.size())
        rebuildSlots(std::max<std::size_t>(picks_.size() + 1, picks_.size() * 2));
    const std::uint64_t hash = hashOf(pick.phone);
    const std::size_t slot = slotOf(pick.phone, hash);
    if (slots_[slot] != 0)
        return false;
    // Written before the push_back below: the new pick's index is the present size, so the stored
    // value is size + 1.
    slots_[slot] = (hash & kTagMask) | (picks_.size() + 1);
    // A picking meets a handful of lists: the last maker is nearly always the one.
    auto known = std::find(makers_.rbegin(), makers_.rend(), maker);
    if (known == makers_.rend()) {
        makers_.push_back(std::move(maker));
        known = makers_.rbegin();
    }
    // Turns the reverse iterator into a forward index: with three makers and the last one matched,
    // 3 - 0 - 1 = 2.
    makerOf_.push_back(static_cast<std::uint32_t>(makers_.rend() - known - 1));
    picks_.push_back(std::move(pick));
    ++version_;
    return true;
}

bool PXContactPickState::remove(const std::string& phone)
{
    if (!isAdded(phone))
        return false;
    // The cast keeps the low half of the slot. Both arrays lose the same index to stay parallel,
    // and the table is rebuilt rather than one slot cleared, because a hole would cut off numbers
    // probed past it.
    const std::size_t index = static_cast<std::uint32_t>(slots_[slotOf(phone, hashOf(phone))]) - 1;
    makerOf_.erase(makerOf_.begin() + static_cast<std::ptrdiff_t>(index));
    picks_.erase(picks_.begin() + static_cast<std::ptrdiff_t>(index));
    // The later picks moved down by one: a tap's cost, linear in the picks.
    rebuildSlots(picks_.capacity());
    ++version_;
    return true;
}

// Hands neighbouring picks with one maker over in a single call. Makers A, A, B, A give three
// calls; a pick that already has both records is skipped without ending the run. The pointers in a
// run go into picks_, which must not grow meanwhile.
void PXContactPickState::makeRecords(std::size_t from, std::size_t to)
{
    std::vector<Pick*> run;
    std::uint32_t runMaker = 0;
    for (std::size_t i = from; i < to; ++i) {
        Pick& pick = picks_[i];
        if (pick.person && pick.entry)
            continue;
        // The finished run goes to its own maker before runMaker takes the new value.
        if (!run.empty() && makerOf_[i] != runMaker) {
            makers_[runMaker]->makeRecords(run);
            run.clear();
        }
        runMaker = makerOf_[i];
        run.push_back(&pick);
    }
    if (!run.empty())
        makers_[runMaker]->makeRecords(run);
}

// Refills the list only when version_ has moved on. addedVersion_ starts at 0 and version_ at 1,
// so the first call always fills it.
const PXContactPickState::People& PXContactPickState::addedUsers()
{
    if (addedVersion_ == version_)
        return added_;
    makeRecords(0, picks_.size());
    added_.clear();
    added_.reserve(picks_.size());
    for (const Pick& pick : picks_)
        added_.push_back(pick.person);
    addedVersion_ = version_;
    return added_;
}

const std::shared_ptr<JTContacterMap>& PXContactPickState::addedContacterDic()
{
    if (dicVersion_ == version_)
        return dic_;
    makeRecords(0, picks_.size());
    dic_->clear();
    for (const Pick& pick : picks_) {
        // Keyed by contacterID, so of two picks with the same ID the later one stays and the map
        // can be smaller than addedCount().
        if (pick.entry)
            (*dic_)[pick.entry->contacterID] = pick.entry;
    }
    dicVersion_ = version_;
    return dic_;
}

std::shared_ptr<JTContacter> PXContactPickState::selectedPersonAt(std::size_t index)
{
    assert(index < picks_.size() && "the bar asks only for people it counted");
    // Works ahead in blocks: asking for index 40 of 100 makes records for 40 to 71, so the next 31
    // requests find theirs ready.
    if (!picks_[index].entry)
        makeRecords(index, std::min(picks_.size(), index + kRecordsPerMake));
    return picks_[index].entry;
}

bool PXContactPickState::finish()
{
    // Tests the count first, so a refused finish makes no records. Without a finish block it still
    // returns true.
    if (!canFinish())
        return false;
    const People& added = addedUsers();
    if (finishBlock_)
        finishBlock_(added);
    return true;
}

void PXContactPickState::reserve(std::size_t count)
{
    picks_.reserve(picks_.size() + count);
    makerOf_.reserve(makerOf_.size() + count);
    // Sizes the table for the final count at once: from nothing, 100 people give 256 slots, and
    // adding them causes no rebuild.
    if ((picks_.size() + count) * 2 > slots_.size())
        rebuildSlots(picks_.size() + count);
}
