// The selected-people bar over a large choice: only the avatars in sight exist, at the places
// the whole row would give them, and scrolling brings the others in.
#include "app/UI/contacts/JTContactsSelectedBar.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace contactsuitest {
namespace {

class RemovingDelegate : public JTContactsSelectedBarDelegate {
public:
    explicit RemovingDelegate(std::shared_ptr<JTContacterMap> chosen)
        : chosen_(std::move(chosen))
    {
    }
    void textFieldTextDidChange(const std::string&) override { }
    std::optional<bool> deleteItemContacterID(const std::shared_ptr<JTContacter>& person) override
    {
        chosen_->erase(person->contacterID);
        // The person outlives his entry in the choice.
        removed.push_back(person->name);
        return true;
    }
    std::vector<std::string> removed;

private:
    std::shared_ptr<JTContacterMap> chosen_;
};

// `n` people whose ids sort in the order made: "p00000", "p00001", ...
std::shared_ptr<JTContacterMap> chosen(std::size_t n)
{
    auto map = std::make_shared<JTContacterMap>();
    for (std::size_t i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "p%05zu", i);
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->name = std::string("name") + id;
        (*map)[id] = c;
    }
    return map;
}

class JTContactsSelectedBarTest : public ContactsUiTest {
protected:
    // The ids of the avatars that exist, each checked to sit where the whole row puts it.
    std::vector<std::string> shownIDs(const JTContactsSelectedBar& bar)
    {
        std::vector<std::string> ids;
        for (std::size_t k = 0; k < bar.avatars().size(); ++k) {
            const auto& avatar = bar.avatars()[k];
            EXPECT_EQ(avatar->superview().get(), bar.scrollView().get());
            EXPECT_DOUBLE_EQ(avatar->frame().x(), 15 + 45.0 * double(bar.firstShownIndex() + k));
            ids.push_back(avatar->contacter() ? avatar->contacter()->contacterID : "");
        }
        return ids;
    }
    static std::vector<std::string> idRange(std::size_t first, std::size_t count)
    {
        std::vector<std::string> ids;
        for (std::size_t i = first; i < first + count; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "p%05zu", i);
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(JTContactsSelectedBarTest, OnlyTheAvatarsInSightExist)
{
    struct Case {
        const char* name;
        bool hasSearchBar;
        std::size_t people;
        double offset;  // scrolled to, without animation; < 0: left where the bar put it
        std::size_t first, count;
    };
    // At 375 wide the search-field form shows 281.25 points of avatars, the plain form 375; an
    // avatar counts when any of it is in sight (the middle case shows 5 points of 1999).
    for (const Case& c : std::vector<Case> {
             { "FewFitWithTheField", true, 3, -1, 0, 3 },
             { "ManyOpenAtTheEnd", true, 5000, -1, 4993, 7 },
             { "ManyScrolledToTheStart", true, 5000, 0, 0, 6 },
             { "ManyScrolledToTheMiddle", true, 5000, 45 * 2000, 1999, 7 },
             { "HalfAvatarAtTheLeftEdge", true, 5000, 45 * 2000 + 30, 2000, 7 },
             { "PlainFormAtTheEnd", false, 5000, -1, 4991, 9 },
             { "PlainFormAtTheStart", false, 5000, 0, 0, 8 },
         }) {
        SCOPED_TRACE(c.name);
        auto people = chosen(c.people);
        auto delegate = std::make_shared<RemovingDelegate>(people);
        auto bar
            = JTContactsSelectedBar::create({ 0, 0, 375, 55 }, people, c.hasSearchBar, delegate);
        clock->runFor(1);  // the scroll to the end is animated
        EXPECT_DOUBLE_EQ(bar->scrollView()->contentSize().width, 15 + 45.0 * double(c.people));
        if (c.offset >= 0)
            bar->scrollView()->setContentOffset({ c.offset, 0 });
        EXPECT_EQ(shownIDs(*bar), idRange(c.first, c.count));
    }
}

TEST_F(JTContactsSelectedBarTest, ScrollingFillsInAndATapRemovesThatPerson)
{
    auto people = chosen(500);
    auto delegate = std::make_shared<RemovingDelegate>(people);
    auto bar = JTContactsSelectedBar::create({ 0, 0, 375, 55 }, people, true, delegate);
    clock->runFor(1);
    // A drag from the end towards the start, a frame at a time: every stop shows its avatars.
    for (double offset = bar->scrollView()->contentOffset().x; offset > 0; offset -= 97) {
        bar->scrollView()->setContentOffset({ offset, 0 });
        auto ids = shownIDs(*bar);
        ASSERT_FALSE(ids.empty()) << offset;
        const double firstRight = 15 + 45.0 * double(bar->firstShownIndex()) + 35;
        EXPECT_GT(firstRight, offset);
        EXPECT_LE(firstRight - 45, offset) << "an avatar out of sight was kept";
    }
    bar->scrollView()->setContentOffset({ 45 * 10 + 15, 0 });
    ASSERT_EQ(shownIDs(*bar).front(), "p00010");
    bar->tapAvatar(1);
    EXPECT_EQ(delegate->removed, std::vector<std::string> { "namep00011" });
    EXPECT_EQ(people->count("p00011"), 0u);
    bar->refreshView();
    EXPECT_EQ(bar->scrollView()->contentSize().width, 15 + 45.0 * 499);
}

}  // namespace
}  // namespace contactsuitest
