/*
 * Lists people for a picker and keeps the choice made among them. reload() and search() each hand
 * a read to schedule(), which runs it on the data queue, groups the rows, fills the first records
 * and passes the finished listing to the main queue, where show() swaps it in and the callback
 * fires. From then on rowAt() fills in further records as rows are asked for, from the store the
 * listing carries. The choice lives apart from the listing, in maps keyed by contacter id, so a
 * reload or search leaves the ticks alone. Models share one piece of state, the kept corp listing,
 * guarded by its mutex.
 */
#include "app/UI/contacts/JTContactSelectorModel.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

using namespace contactsinternal;

namespace {

// An empty needle matches at the start, so it is found in a non-empty haystack but not in an empty
// one.
bool containsIgnoringAsciiCase(const std::string& haystack, const std::string& needle)
{
    // Folds A to Z only; other bytes, such as those of multi-byte characters, must match exactly.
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
    // The map is shared, not copied: ticks write into the very map passed in, and whoever else
    // holds it sees them.
    model->selected_ = selected ? std::move(selected) : std::make_shared<JTContacterMap>();
    model->disabled_ = disabled ? std::move(disabled) : std::make_shared<JTContacterMap>();
    model->essential_ = essential ? std::move(essential) : std::make_shared<JTContacterMap>();
    model->limit_ = selectedLimit;
    // Set but empty still counts as a caller's list: it lists nobody instead of falling back to
    // the corp.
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

namespace {

// Records read at once when a shown row has none: more than a screen holds, so a scroll reads
// the store once every few screens.
constexpr std::size_t kRecordsPerRead = 32;

// The two zeros leave the entry without a store key. That is enough for a caller's list, whose
// records are filled beside the entries and so are never looked up.
JTContactPickerRow entryOf(const JTContacter& person)
{
    return { person.contacterID, person.name, person.pinYin, 0, 0 };
}

// The last corp listing read, for the next opening. One corp's rows (about 110 bytes a person)
// stay in memory between openings; a write to any contacts store makes them stale.
struct KeptCorpListing {
    // Path and corp id name the listing together: the same corp id in another database file is a
    // different listing.
    std::string path;
    std::string corpID;
    std::uint64_t changeCount = 0;
    // A listing on screen holds its own references, so replacing the kept one does not take rows
    // away from it.
    std::shared_ptr<const std::vector<JTContactPickerRow>> entries;
    std::shared_ptr<const JTContactSelectorModel::Sections> sections;
};

// A function-local static is initialised once even when the data queues of two selectors get here
// together.
std::mutex& keptMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and replaced only under keptMutex(); empty until the first corp has been read.
std::optional<KeptCorpListing>& kept()
{
    static std::optional<KeptCorpListing> listing;
    return listing;
}

}  // namespace

void JTContactSelectorModel::readCorp(Listing& listing, const std::string& corpID)
{
    // Entries stay the empty default and `grouped` stays false, so schedule() goes on with a
    // listing of nobody.
    if (!listing.store)
        return;
    const std::string& path = listing.store->databasePath();
    // Noted before reading: a write during the read leaves a count that no longer matches.
    const std::uint64_t count = JTContactsDatabase::changeCount();
    {
        // The lock covers copying two pointers, not the store read below. Two selectors may
        // therefore read at once; the last to finish is kept, and if its count is old by then the
        // next opening simply reads again.
        std::lock_guard lock(keptMutex());
        const auto& k = kept();
        if (k && k->path == path && k->corpID == corpID && k->changeCount == count) {
            listing.entries = k->entries;
            listing.sections = k->sections;
            listing.grouped = true;
            return;
        }
    }
    auto entries = std::make_shared<const std::vector<JTContactPickerRow>>(
        listing.store->getContactPickerRowsWithCorpID(corpID));
    std::vector<std::uint32_t> indices(entries->size());
    std::iota(indices.begin(), indices.end(), 0u);
    auto sections = std::make_shared<const Sections>(buildContactSections(
        indices, [&](std::uint32_t i) { return &(*entries)[i]; }, SectionRules { true }));
    listing.entries = entries;
    listing.sections = sections;
    listing.grouped = true;
    // Declared outside the locked block so that the replaced listing is not freed while the mutex
    // is held.
    std::optional<KeptCorpListing> stale;
    {
        std::lock_guard lock(keptMutex());
        stale = std::exchange(kept(),
            KeptCorpListing { path, corpID, count, std::move(entries), std::move(sections) });
    }
    // Freeing the stale rows is no part of this opening.
    if (stale)
        foundation::DispatchQueue::global(foundation::QueuePriority::Background)
            ->async([stale = std::move(stale)]() mutable { stale.reset(); });
}

// The shown listing stays up until the new one arrives, unlike in search(), which empties it
// first. Blocks left on the previous queue still finish; the generation check in schedule() drops
// their results.
void JTContactSelectorModel::reload()
{
    dataQueue_ = foundation::DispatchQueue::createConcurrent("contact.data.queue");
    if (customed_) {
        schedule(
            [list = *customed_](Listing& listing) {
                auto entries = std::make_shared<Entries>();
                for (const auto& p : list) {
                    if (!p)
                        continue;
                    // Entry and record are pushed as a pair, and a null person skips both, so one
                    // index serves both vectors.
                    entries->push_back(entryOf(*p));
                    listing.records.push_back(p);
                }
                listing.entries = std::move(entries);
            },
            nullptr, {}, false);
        return;
    }
    if (selectorCorpID.empty())
        selectorCorpID = currentCorpID();
    auto store = storeFactory ? storeFactory() : nullptr;
    schedule([corp = selectorCorpID](Listing& listing) { readCorp(listing, corp); },
        std::move(store), {}, false);
}

void JTContactSelectorModel::search(const std::string& text)
{
    // A search may come before the first reload. Otherwise the queue is reused, so the searches of
    // successive keystrokes run one after another.
    if (!dataQueue_)
        dataQueue_ = foundation::DispatchQueue::createConcurrent("contact.data.queue");
    // The callback must follow at once: a table still holding the old row counts would ask rowAt()
    // for rows that are gone, and its at() would throw.
    show(std::make_shared<Listing>());
    if (onSectionsChanged)
        onSectionsChanged();
    if (customed_) {
        schedule(
            [list = *customed_, text](Listing& listing) {
                auto entries = std::make_shared<Entries>();
                for (const auto& p : list) {
                    if (!p)
                        continue;
                    // Exact substrings of name or number, case included and pinyin ignored: "li"
                    // does not find "Li Na" by name. Empty text lists everyone.
                    if (text.empty() || p->name.find(text) != std::string::npos
                        || p->phone.find(text) != std::string::npos) {
                        entries->push_back(entryOf(*p));
                        listing.records.push_back(p);
                    }
                }
                listing.entries = std::move(entries);
            },
            nullptr, {}, true);
        return;
    }
    if (selectorCorpID.empty())
        selectorCorpID = currentCorpID();
    auto store = storeFactory ? storeFactory() : nullptr;
    // The store leaves out an invisible person found by his number alone.
    schedule(
        [corp = selectorCorpID, text](Listing& listing) {
            if (listing.store)
                listing.entries = std::make_shared<const Entries>(
                    listing.store->searchContactPickerRows(text, corp));
        },
        std::move(store), text, true);
}

void JTContactSelectorModel::schedule(
    Read read, std::shared_ptr<JTContactsDatabase> store, std::string searchKey, bool isSearch)
{
    assert(dataQueue_ && "the data queue is made before anything is scheduled");
    // With two quick keystrokes numbered 5 and 6, the listing of 5 reaches the main queue when
    // generation_ is already 6 and is dropped; that of 6 matches and is shown.
    const std::uint64_t generation = ++generation_;
    ++pending_;
    // Weak, so a running read does not keep a closed selector's model alive; the read itself works
    // only on what the block captured.
    std::weak_ptr<JTContactSelectorModel> weak = weak_from_this();
    dataQueue_->asyncBarrier([weak, generation, isSearch, read = std::move(read),
                                 store = std::move(store), searchKey = std::move(searchKey)] {
        auto listing = std::make_shared<Listing>();
        listing->store = store;
        listing->searchKey = searchKey;
        read(*listing);
        // Corp and store-search reads fill entries only; this gives each entry an empty record
        // slot. It has to precede missingRecords(), which indexes records by entry.
        listing->records.resize(listing->entries->size());
        if (!listing->grouped) {
            const auto& entries = *listing->entries;
            std::vector<std::uint32_t> indices(entries.size());
            std::iota(indices.begin(), indices.end(), 0u);
            listing->sections = std::make_shared<const Sections>(buildContactSections(
                indices, [&](std::uint32_t i) { return &entries[i]; }, SectionRules { true }));
        }
        // The first screenful, so that showing it reads nothing on the main thread.
        buildRecords(*listing, missingRecords(*listing, 0, 0, kRecordsPerRead));
        foundation::DispatchQueue::main()->async([weak, generation, isSearch, listing] {
            auto self = weak.lock();
            if (!self) {
                releaseOffMain(listing);
                return;
            }
            // Counted down before the generation check, so an overtaken rebuild does not leave
            // isBusy() true for good.
            --self->pending_;
            if (generation != self->generation_) {
                releaseOffMain(listing);
                return;  // overtaken by a later reload or keystroke
            }
            self->show(listing);
            // Only a search can set this; a reload that lists nobody clears it.
            self->noResult_ = isSearch && self->shown_->sections->keys.empty();
            if (self->onSectionsChanged)
                self->onSectionsChanged();
        });
    });
}

// After the swap the parameter holds the old listing, and moving it on leaves no reference here.
// shown_ must never become null, since sections() and rowAt() dereference it unchecked.
void JTContactSelectorModel::show(std::shared_ptr<Listing> listing)
{
    std::swap(shown_, listing);
    releaseOffMain(std::move(listing));
}

void JTContactSelectorModel::releaseOffMain(std::shared_ptr<Listing> listing)
{
    // Freeing 50,000 rows would take the main thread several milliseconds.
    if (listing && !listing->entries->empty())
        foundation::DispatchQueue::global(foundation::QueuePriority::Background)
            ->async([listing = std::move(listing)]() mutable { listing.reset(); });
}

// Rows that have a record are passed over without counting. `row` applies to the first section
// only and restarts at 0 after it: from (0, 2) with count 32, sections of 3 and 50 unread rows
// give 1 index from the first and 31 from the second.
std::vector<std::uint32_t> JTContactSelectorModel::missingRecords(
    const Listing& listing, std::size_t section, std::size_t row, std::size_t count)
{
    std::vector<std::uint32_t> indices;
    const auto& rows = listing.sections->rows;
    for (; section < rows.size() && indices.size() < count; ++section, row = 0) {
        for (; row < rows[section].size() && indices.size() < count; ++row) {
            const std::uint32_t i = rows[section][row];
            if (!listing.records[i])
                indices.push_back(i);
        }
    }
    return indices;
}

// On return each index passed in has a non-null record, whether or not the store still knew the
// person.
void JTContactSelectorModel::buildRecords(
    Listing& listing, const std::vector<std::uint32_t>& indices)
{
    if (indices.empty())
        return;
    // A listed row names its membership, a search hit its row of the file.
    std::vector<std::int64_t> memberships, rows;
    for (std::uint32_t i : indices) {
        const auto& e = (*listing.entries)[i];
        if (e.membershipID)
            memberships.push_back(e.membershipID);
        else
            rows.push_back(e.rowID);
    }
    // Keyed by contacter id, so neither the order of the store's answers nor gaps in them can put
    // a record beside the wrong entry.
    std::unordered_map<std::string, std::shared_ptr<JTContacter>> byID;
    if (listing.store) {
        for (auto& c : listing.store->getContactsWithMembershipIDs(memberships))
            byID.emplace(c->contacterID, std::move(c));
        for (auto& c : listing.store->getContactsWithRowIDs(rows))
            byID.emplace(c->contacterID, std::move(c));
    }
    for (std::uint32_t i : indices) {
        const auto& e = (*listing.entries)[i];
        if (auto it = byID.find(e.contacterID); it != byID.end()) {
            listing.records[i] = it->second;
            continue;
        }
        // The person left the store after the list was read: what his row shows.
        auto c = std::make_shared<JTContacter>();
        c->contacterID = e.contacterID;
        c->name = e.name;
        c->pinYin = e.pinYin;
        listing.records[i] = std::move(c);
    }
}

const JTContactPickerRow& JTContactSelectorModel::entryAt(
    std::size_t section, std::size_t row) const
{
    return (*shown_->entries)[shown_->sections->rows.at(section).at(row)];
}

JTContactSelectorRow JTContactSelectorModel::rowAt(std::size_t section, std::size_t row)
{
    Listing& listing = *shown_;
    const std::uint32_t i = listing.sections->rows.at(section).at(row);
    // The list of missing records starts with this very row, so its record is set before the
    // return. Once the first 32 rows are ready, showing the next one reads up to 32 more in one
    // go.
    if (!listing.records[i])
        buildRecords(listing, missingRecords(listing, section, row, kRecordsPerRead));
    return { listing.records[i], listing.searchKey };
}

// Choosing ---------------------------------------------------------------------------------------

JTContactSelectorModel::SelectState JTContactSelectorModel::stateOf(
    const std::string& contacterID) const
{
    // Tested first: a person both chosen and essential reads as Chosen, not Fixed.
    if (selected_->count(contacterID))
        return SelectState::Chosen;
    if (essential_->count(contacterID) || disabled_->count(contacterID))
        return SelectState::Fixed;
    return SelectState::NotChosen;
}

// Chosen A and B with essential B and C count 3, since B is counted once.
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
        // Answered before the limit test, so ticking a chosen person again is not refused when the
        // limit is full.
        if (selected_->count(person->contacterID))
            return ToggleResult::Applied;
        // Zero or less means no limit. An essential person is in the count already and adds
        // nothing: with limit 3, A chosen and B essential, ticking C makes 3 and passes, then D
        // would make 4 and is refused, while B still passes.
        if (limit_ > 0
            && countTowardsLimit() + (essential_->count(person->contacterID) ? 0 : 1)
                > static_cast<std::size_t>(limit_))
            return ToggleResult::LimitReached;
        (*selected_)[person->contacterID] = person;
    } else if (newState == SelectState::NotChosen) {
        // Unticking someone not chosen does nothing; Fixed and Disabled match neither branch and
        // change nothing.
        selected_->erase(person->contacterID);
    }
    return ToggleResult::Applied;
}

void JTContactSelectorModel::remove(const JTContacter& person)
{
    selected_->erase(person.contacterID);
}

// Works on a copy, so the essential people do not enter the map the bar reads.
JTContacterMap JTContactSelectorModel::confirmedSelection() const
{
    JTContacterMap out = *selected_;
    for (const auto& [id, person] : *essential_)
        out[id] = person;
    return out;
}
