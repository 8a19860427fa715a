// The conference picking's shared state: ticks keep what their rows showed and make no records;
// records are made by the ticking list's maker, in runs per maker, only when the bar, the list
// of added people or their dictionary asks for them.
#include "app/UI/contacts/PXContactPickState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Pick = PXContactPickState::Pick;

// Makes records from the pick's own fields and notes every call.
class CountingMaker : public PXContactPickState::RecordMaker {
public:
    // The tag is appended to the name of a record made here, so a test with two makers can tell
    // whose record it reads: pick(1) made with "-book" is named "name1-book".
    explicit CountingMaker(std::string tag)
        : tag_(std::move(tag))
    {
    }
    // Writes the records back through the pick pointers and leaves a person or entry that already
    // exists alone, so objects handed out earlier stay the same. The ids are noted even for picks
    // that needed nothing, which exposes a needless call.
    void makeRecords(std::span<Pick* const> picks) const override
    {
        std::vector<std::string> ids;
        for (Pick* p : picks) {
            ids.push_back(p->contacterID);
            if (!p->person) {
                p->person = std::make_shared<PXContactUIModel>();
                p->person->ID = p->contacterID;
                p->person->name = p->name + tag_;
                p->person->phone = p->phone;
            }
            if (!p->entry) {
                p->entry = std::make_shared<JTContacter>();
                p->entry->contacterID = p->contacterID;
                p->entry->name = p->name + tag_;
                p->entry->phone = p->phone;
            }
        }
        calls.push_back(ids);
    }
    // Mutable because makeRecords is const. One inner vector stands for one call and holds its ids
    // in the order given, so both the number of runs and their sizes can be checked.
    mutable std::vector<std::vector<std::string>> calls;

private:
    std::string tag_;
};

// Builds a pick whose id, name and number all follow from i: pick(500) has the number 13910000500.
// Adding 10000000 keeps the numbers eleven digits long and distinct over the range used here. Both
// record pointers start null.
Pick pick(int i)
{
    return { "id" + std::to_string(i), "name" + std::to_string(i),
        "139" + std::to_string(10000000 + i), true, 0, nullptr, nullptr };
}

// A null person becomes "<null>" instead of being dereferenced, so a missing record shows up in
// the comparison at its own position.
std::vector<std::string> namesOf(const PXContactPickState::People& people)
{
    std::vector<std::string> out;
    for (const auto& p : people)
        out.push_back(p ? p->name : "<null>");
    return out;
}

TEST(PXContactPickStateTest, TicksMakeNoRecordsUntilAskedFor)
{
    auto state = PXContactPickState::create({}, nullptr);
    auto maker = std::make_shared<CountingMaker>("");
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(state->add(pick(i), maker));
    EXPECT_TRUE(maker->calls.empty()) << "a tick makes no record";
    EXPECT_EQ(state->addedCount(), 1000u);
    EXPECT_EQ(state->selectedCount(), 1000u);
    // This is the number of pick(500), so a row's state can be looked up by phone while no record
    // exists yet.
    EXPECT_EQ(state->stateOf("13910000500"), PXContactPickState::RowState::Chosen);

    // The bar asks for one avatar: a run from there is made, no more.
    auto entry = state->selectedPersonAt(990);
    // 1000 picks are selected, so from index 990 ten remain, 990 to 999. The run ends with the
    // list here, and its upper limit is not what this checks.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->contacterID, "id990");
    ASSERT_EQ(maker->calls.size(), 1u);
    EXPECT_EQ(maker->calls[0].size(), 10u) << "990 to the end";
    EXPECT_EQ(state->selectedPersonAt(990), entry) << "made once, the same object after";
    EXPECT_EQ(maker->calls.size(), 1u);

    // Ten records exist from the call above, so the second call covers 1000 - 10 = 990 picks.
    const auto& added = state->addedUsers();
    ASSERT_EQ(maker->calls.size(), 2u);
    EXPECT_EQ(maker->calls[1].size(), 990u) << "only the ones still without records";
    ASSERT_EQ(added.size(), 1000u);
    // The last ten records were made first, yet the list keeps the order of the ticks.
    EXPECT_EQ(added.front()->name, "name0");
    EXPECT_EQ(added.back()->name, "name999");
    EXPECT_EQ(&state->addedUsers(), &added) << "one shared list";
    EXPECT_EQ(maker->calls.size(), 2u);

    auto dic = state->addedContacterDic();
    EXPECT_EQ(dic->size(), 1000u);
    // Compares shared pointers, so the dictionary must hold the very object the bar received, not
    // an equal copy.
    EXPECT_EQ(dic->at("id990"), entry);
    EXPECT_EQ(maker->calls.size(), 2u) << "the dictionary reuses the records made";
}

TEST(PXContactPickStateTest, ManyNumbersStayFindableThroughGrowthAndRemoval)
{
    auto state = PXContactPickState::create({}, nullptr);
    auto maker = std::make_shared<CountingMaker>("");
    // No reserve: the table grows on the way.
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(state->add(pick(i), maker)) << i;
    // The first, a middle and the last pick, the places where closing a gap in the list differs
    // most.
    for (int i : { 0, 2500, 4999 }) {
        SCOPED_TRACE(i);
        // pick(i) builds a fresh object, so the refusal has to come from its contents and not from
        // its address.
        EXPECT_FALSE(state->add(pick(i), maker)) << "already added";
        EXPECT_TRUE(state->remove(pick(i).phone));
        EXPECT_FALSE(state->isAdded(pick(i).phone));
        EXPECT_FALSE(state->remove(pick(i).phone));
    }
    EXPECT_EQ(state->addedCount(), 4997u);
    for (int i = 0; i < 5000; ++i) {
        const bool removed = i == 0 || i == 2500 || i == 4999;
        ASSERT_EQ(state->isAdded(pick(i).phone), !removed) << i;
    }
    EXPECT_FALSE(state->isAdded("13999999999"));
    // Removing moved the later picks down: each is still found as himself.
    ASSERT_TRUE(state->remove(pick(2501).phone));
    // Picks 0, 2500, 2501 and 4999 are gone. Picks 1 to 2499 fill the indexes 0 to 2498, so index
    // 2499 holds pick 2502.
    EXPECT_EQ(state->addedUsers().at(2499)->name, "name2502");
    EXPECT_TRUE(state->add(pick(2500), maker));
    EXPECT_EQ(state->addedUsers().back()->name, "name2500");
}

// Two makers take turns, and a run ends where the maker changes. The order book, book, corp, book
// gives the book's maker two calls, since pick 4 is not joined to picks 1 and 2 across pick 3.
TEST(PXContactPickStateTest, EachListsMakerMakesItsOwnPeople)
{
    auto state = PXContactPickState::create({}, nullptr);
    auto book = std::make_shared<CountingMaker>("-book");
    auto corp = std::make_shared<CountingMaker>("-corp");
    ASSERT_TRUE(state->add(pick(1), book));
    ASSERT_TRUE(state->add(pick(2), book));
    ASSERT_TRUE(state->add(pick(3), corp));
    ASSERT_TRUE(state->add(pick(4), book));
    EXPECT_EQ(namesOf(state->addedUsers()),
        (std::vector<std::string> { "name1-book", "name2-book", "name3-corp", "name4-book" }));
    EXPECT_EQ(book->calls, (std::vector<std::vector<std::string>> { { "id1", "id2" }, { "id4" } }));
    EXPECT_EQ(corp->calls, (std::vector<std::vector<std::string>> { { "id3" } }));
}

TEST(PXContactPickStateTest, ChangesShowInTheSharedListAndDictionary)
{
    auto me = std::make_shared<PXContactUIModel>();
    me->name = "me";
    me->phone = "13800000001";
    std::vector<std::string> finished;
    // The first argument holds the fixed people, the second is called by finish() with the added
    // ones.
    auto state = PXContactPickState::create(
        { me }, [&](const PXContactPickState::People& added) { finished = namesOf(added); });
    auto maker = std::make_shared<CountingMaker>("");

    struct Step {
        const char* name;
        int add;  // a pick's number, or -1
        const char* remove;  // a phone, or nullptr
        bool accepted;
        std::vector<std::string> added;
    };
    // Both are taken before the first tick, so the loop can show that later changes reach the same
    // list and the same dictionary.
    const auto& list = state->addedUsers();
    const auto& dic = state->addedContacterDic();
    for (const Step& s : std::vector<Step> {
             { "First", 1, nullptr, true, { "name1" } },
             { "Second", 2, nullptr, true, { "name1", "name2" } },
             { "SameNumberAgain", 1, nullptr, false, { "name1", "name2" } },
             { "RemoveTheFirst", -1, "13910000001", true, { "name2" } },
             { "RemoveAgain", -1, "13910000001", false, { "name2" } },
             { "AddedBackAtTheEnd", 1, nullptr, true, { "name2", "name1" } },
         }) {
        SCOPED_TRACE(s.name);
        // One side of the choice runs: with add at -1 the phone is removed, and a null remove is
        // not touched in the adding steps.
        const bool accepted = s.add >= 0 ? state->add(pick(s.add), maker) : state->remove(s.remove);
        EXPECT_EQ(accepted, s.accepted);
        EXPECT_EQ(namesOf(state->addedUsers()), s.added);
        EXPECT_EQ(&state->addedUsers(), &list);
        EXPECT_EQ(state->addedContacterDic(), dic);
        // The size is read after the dictionary was asked for again one line up, so it may be
        // filled as late as that call.
        EXPECT_EQ(dic->size(), s.added.size());
        std::vector<std::string> bar;
        // The bar leaves the fixed user out: after the first step it shows name1 alone.
        for (std::size_t i = 0; i < state->selectedCount(); ++i)
            bar.push_back(state->selectedPersonAt(i)->name);
        EXPECT_EQ(bar, s.added) << "the bar shows the order added";
    }
    // A fixed number is never added, and the user counts towards the three.
    EXPECT_EQ(state->stateOf("13800000001"), PXContactPickState::RowState::Fixed);
    // One fixed person and two added ones, name2 and name1.
    EXPECT_EQ(state->participants(), 3u);
    EXPECT_TRUE(state->finish());
    EXPECT_EQ(finished, (std::vector<std::string> { "name2", "name1" }));
}

}  // namespace
