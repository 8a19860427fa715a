// Names from outside that could pass for something else: markup, a right-to-left override and
// a 1,000-character name, as corp names on the picker, the switch page and the join page and as
// member names on the member list. Each shows as its own text inside the screen's width.
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/contacts/JTContactsDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corpuitest {
namespace {

// The first name mixes tags with an already escaped "&amp;", so a view that parsed markup or
// decoded entities would show other text than it was given. In the second, U+202E reverses the
// drawing order and U+202C ends that.
const std::vector<std::string> kHostileNames {
    "<b>老板</b><script>x</script>&amp;",
    "\u202E"
    "evil\u202C团队",
    std::string(1000, 'A'),
};

class CorpHostileNamesTest : public CorpScreensTest {
protected:
    // The name is shown, as given, by a view no wider than the screen.
    void expectShownAsText(ui::View& root, const std::string& name)
    {
        // Frames are current only after layout, so it runs before the width is read. A failed
        // ASSERT here leaves this helper and not the test, so the loops that call it go on to the
        // next name.
        window->layoutIfNeeded();
        auto view = ui::drive::findShownByText(root, name);
        ASSERT_TRUE(view) << "not shown: " << name.substr(0, 40);
        EXPECT_LE(view->frame().width(), window->bounds().width());
    }
    std::shared_ptr<JTCorpInfo> corp(const std::string& id, const std::string& name)
    {
        auto c = std::make_shared<JTCorpInfo>();
        c->corpID = id;
        c->corpName = name;
        return c;
    }
};

TEST_F(CorpHostileNamesTest, CorpNamesShowAsTextOnThePickerTheSwitchAndTheJoinPage)
{
    // A fatal failure inside signIn ends only signIn; the wrapper ends the test too, before
    // screens open for nobody.
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    struct Screen {
        const char* name;
        std::function<std::shared_ptr<ui::View>(const std::string& corpName)> open;
    };
    const std::vector<Screen> screens {
        { "Picker",
            [&](const std::string& corpName) {
                // The picker is shown over nav, and nav is reset after each round, so a blank page
                // is opened first to have one.
                open(std::make_shared<ui::ViewController>());
                auto picker = std::make_shared<JTSelectCorpVC>(
                    JTSelectCorpVC::CorpList { corp("1001", corpName) }, [] {});
                picker->show(nav);
                settle();
                return picker->view();
            } },
        { "Switch",
            [&](const std::string& corpName) {
                auto page = std::make_shared<JTChangeCorpVC>();
                open(page);
                // The page's own loading has to end before the list is put in by hand, or its
                // answer could come later and replace the name under test.
                wait([&] { return !page->isLoading(); });
                page->showCorps({ corp("1001", corpName), corp("1002", "蓝海贸易有限公司") });
                settle();
                return page->view();
            } },
        { "Join",
            [&](const std::string& corpName) {
                auto match = std::make_shared<JTRecommendCorpInfo>();
                match->corpID = "1001";
                match->corpName = corpName;
                match->count = 1;
                auto page = std::make_shared<JTJoinCorpVC>(JTJoinCorpVC::RecommendList { match });
                open(page);
                return page->view();
            } },
    };
    for (const auto& screen : screens) {
        for (const auto& name : kHostileNames) {
            SCOPED_TRACE(std::string(screen.name) + " " + name.substr(0, 20));
            auto root = screen.open(name);
            ASSERT_TRUE(root);
            expectShownAsText(*root, name);
            // Nine rounds share one window. The dismissal needs nav, so it comes before the reset,
            // and the next round starts with no screen left from this one.
            if (nav)
                nav->dismissViewController(false);
            window->setRootViewController(nullptr);
            nav.reset();
        }
    }
}

TEST_F(CorpHostileNamesTest, MemberNamesShowAsTextOnTheMemberList)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // The ids run from 20001 to 20003, apart from ids like 10001 that the server's people have.
    int id = 20001;
    for (const auto& name : kHostileNames) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = std::to_string(id++);
        c->name = name;
        c->corpID = 1001;
        ASSERT_TRUE(store->insertItemLocalContactData(c));
    }
    // The people are stored before the list opens, because it reads the store while loading. No
    // pinyin was set: the check finds a name wherever it is grouped.
    auto list = std::make_shared<JTCorpMemberVC>(
        foundation::Value(foundation::Array { foundation::Value("10001") }));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    for (const auto& name : kHostileNames) {
        SCOPED_TRACE(name.substr(0, 20));
        expectShownAsText(*list->view(), name);
    }
}

}  // namespace
}  // namespace corpuitest
