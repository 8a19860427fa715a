#include "app/UI/contacts/JTContactSelectorModel.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cassert>

using namespace contactsinternal;

namespace {

bool containsIgnoringAsciiCase(const std::string& haystack, const std::string& needle)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
    return it != haystack.end();
}

}  // namespace

std::shared_ptr<JTContactSelectorModel> JTContactSelectorModel::create(
    std::shared_ptr<JTContacterMap> selected, std::shared_ptr<JTContacterMap> disabled,
    std::shared_ptr<JTContacterMap> essential, long selectedLimit,
    std::optional<std::vector<std::shared_ptr<JTContacter>>> customed)
{
    auto model = std::shared_ptr<JTContactSelectorModel>(new JTContactSelectorModel());
    model->selected_ = selected ? std::move(selected) : std::make_shared<JTContacterMap>();
    model->disabled_ = disabled ? std::move(disabled) : std::make_shared<JTContacterMap>();
    model->essential_ = essential ? std::move(essential) : std::make_shared<JTContacterMap>();
    model->limit_ = selectedLimit;
    model->customed_ = std::move(customed);
    model->storeFactory = [] { return JTContactsDatabase::create(); };
    return model;
}

bool JTContactSelectorModel::matchesWithoutPhone(const JTContacter& person, const std::string& text)
{
    return containsIgnoringAsciiCase(person.name, text)
        || containsIgnoringAsciiCase(person.pinYin, text)
        || containsIgnoringAsciiCase(person.shortPinYin, text);
}

// Listing ----------------------------------------------------------------------------------------

void JTContactSelectorModel::reload()
{
    dataQueue_ = foundation::DispatchQueue::createConcurrent("contact.data.queue");
    if (customed_) {
        auto list = *customed_;
        schedule(
            [list] {
                Rows rows;
                rows.reserve(list.size());
                for (const auto& p : list)
                    rows.push_back({ p, {} });
                return rows;
            },
            false);
        return;
    }
    if (selectorCorpID.empty())
        selectorCorpID = currentCorpID();
    auto store = storeFactory ? storeFactory() : nullptr;
    std::string corp = selectorCorpID;
    schedule(
        [store, corp] {
            Rows rows;
            if (!store)
                return rows;
            auto people = store->getAllLocalContacterWithCorpIDByPriority(corp);
            rows.reserve(people.size());
            for (auto& p : people)
                rows.push_back({ std::move(p), {} });
            return rows;
        },
        false);
}

void JTContactSelectorModel::search(const std::string& text)
{
    if (!dataQueue_)
        dataQueue_ = foundation::DispatchQueue::createConcurrent("contact.data.queue");
    shown_ = {};
    if (onSectionsChanged)
        onSectionsChanged();
    if (customed_) {
        auto list = *customed_;
        schedule(
            [list, text] {
                Rows rows;
                for (const auto& p : list) {
                    if (!p)
                        continue;
                    if (text.empty() || p->name.find(text) != std::string::npos
                        || p->phone.find(text) != std::string::npos)
                        rows.push_back({ p, {} });
                }
                return rows;
            },
            true);
        return;
    }
    if (selectorCorpID.empty())
        selectorCorpID = currentCorpID();
    auto store = storeFactory ? storeFactory() : nullptr;
    std::string corp = selectorCorpID;
    schedule(
        [store, corp, text] {
            Rows rows;
            if (!store)
                return rows;
            for (auto& p : store->searchLocalContacter(text, corp)) {
                // An invisible person's number is not his to show: it must not find him.
                if (!p->visible && !text.empty() && !matchesWithoutPhone(*p, text))
                    continue;
                rows.push_back({ std::move(p), text });
            }
            return rows;
        },
        true);
}

void JTContactSelectorModel::schedule(std::function<Rows()> rows, bool isSearch)
{
    assert(dataQueue_ && "the data queue is made before anything is scheduled");
    const std::uint64_t generation = ++generation_;
    ++pending_;
    std::weak_ptr<JTContactSelectorModel> weak = weak_from_this();
    dataQueue_->asyncBarrier([weak, generation, isSearch, rows = std::move(rows)] {
        auto built = std::make_shared<Sections>(buildContactSections(
            rows(), [](const JTContactSelectorRow& r) { return r.contacter.get(); },
            SectionRules { true }));
        foundation::DispatchQueue::main()->async([weak, generation, isSearch, built] {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            if (generation != self->generation_)
                return;  // overtaken by a later reload or keystroke
            self->shown_ = std::move(*built);
            self->noResult_ = isSearch && self->shown_.keys.empty();
            if (self->onSectionsChanged)
                self->onSectionsChanged();
        });
    });
}

// Choosing ---------------------------------------------------------------------------------------

JTContactSelectorModel::SelectState JTContactSelectorModel::stateOf(const JTContacter& person) const
{
    if (selected_->count(person.contacterID))
        return SelectState::Chosen;
    if (essential_->count(person.contacterID) || disabled_->count(person.contacterID))
        return SelectState::Fixed;
    return SelectState::NotChosen;
}

std::size_t JTContactSelectorModel::countTowardsLimit() const
{
    std::size_t n = selected_->size();
    for (const auto& [id, person] : *essential_) {
        if (!selected_->count(id))
            ++n;
    }
    return n;
}

JTContactSelectorModel::ToggleResult JTContactSelectorModel::selectChanged(
    const std::shared_ptr<JTContacter>& person, SelectState newState)
{
    if (!person)
        return ToggleResult::Applied;
    if (newState == SelectState::Chosen) {
        if (selected_->count(person->contacterID))
            return ToggleResult::Applied;
        if (limit_ > 0
            && countTowardsLimit() + (essential_->count(person->contacterID) ? 0 : 1)
                > static_cast<std::size_t>(limit_))
            return ToggleResult::LimitReached;
        (*selected_)[person->contacterID] = person;
    } else if (newState == SelectState::NotChosen) {
        selected_->erase(person->contacterID);
    }
    return ToggleResult::Applied;
}

void JTContactSelectorModel::remove(const JTContacter& person)
{
    selected_->erase(person.contacterID);
}

JTContacterMap JTContactSelectorModel::confirmedSelection() const
{
    JTContacterMap out = *selected_;
    for (const auto& [id, person] : *essential_)
        out[id] = person;
    return out;
}
