#include "app/UI/contacts/PXContactPickState.h"

#include <algorithm>

std::shared_ptr<PXContactPickState> PXContactPickState::create(
    const People& fixed, FinishBlock finishBlock)
{
    std::shared_ptr<PXContactPickState> state(new PXContactPickState());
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
    if (isFixed(phone))
        return RowState::Fixed;
    return isAdded(phone) ? RowState::Chosen : RowState::Free;
}

bool PXContactPickState::add(Person person, std::shared_ptr<JTContacter> entry)
{
    if (!person || !entry)
        return false;
    auto [at, inserted] = addedKeys_.try_emplace(person->phone, entry->contacterID);
    if (!inserted)
        return false;
    (*dic_)[at->second] = std::move(entry);
    added_.push_back(std::move(person));
    return true;
}

bool PXContactPickState::remove(const std::string& phone)
{
    auto key = addedKeys_.find(phone);
    if (key == addedKeys_.end())
        return false;
    dic_->erase(key->second);
    addedKeys_.erase(key);
    auto at = std::find_if(
        added_.begin(), added_.end(), [&](const Person& p) { return p->phone == phone; });
    if (at != added_.end())
        added_.erase(at);
    return true;
}

bool PXContactPickState::finish() const
{
    if (!canFinish())
        return false;
    if (finishBlock_)
        finishBlock_(added_);
    return true;
}

void PXContactPickState::reserve(std::size_t count)
{
    added_.reserve(added_.size() + count);
    addedKeys_.reserve(addedKeys_.size() + count);
}
