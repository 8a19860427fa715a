#include "app/UI/urgent/JTShowUnreadMemberView.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/urgent/UrgentReadingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace urgentreadtest {
namespace {

class JTShowUnreadMemberViewTest : public LetterTest {
protected:
    void SetUp() override
    {
        LetterTest::SetUp();
        auto contacts = JTContactsDatabase::create();
        ASSERT_NE(contacts, nullptr);
        for (int i = 0; i < 20; ++i) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = std::to_string(20001 + i);
            c->corpID = 1001;
            c->name = "成员" + std::to_string(i + 1);
            ASSERT_TRUE(contacts->insertItemLocalContactData(c));
        }
    }
    std::shared_ptr<JTShowUnreadMemberView> sheet(const std::vector<std::string>& ids)
    {
        auto view = JTShowUnreadMemberView::create(window->bounds(), ids, "10001",
            [this](const std::string& id) { opened.push_back(id); });
        window->addSubview(view);
        return view;
    }
    static std::vector<std::string> many(int n)
    {
        std::vector<std::string> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(std::to_string(20001 + i));
        return ids;
    }
    std::vector<std::string> opened;
};

TEST_F(JTShowUnreadMemberViewTest, MembersShownAreThoseInTheContactsStoreButTheCreator)
{
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases {
        { "Empty", {}, {} },
        { "ThreeOneUnknown", { "10003", "10004", "20001" }, { "10003", "20001" } },
        { "CreatorLeftOut", { "10001", "10003" }, { "10003" } },
        { "Twice", { "10003", "10003" }, { "10003" } },
        { "Twenty", many(20), many(20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = sheet(c.ids);
        std::vector<std::string> shown;
        for (const auto& m : view->members())
            shown.push_back(m->contacterID);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(view->headerText(), "未读人（" + std::to_string(c.shown.size()) + "）");
        auto grid = view->collectionView();
        EXPECT_LE(grid->frame().height(), JTShowUnreadMemberView::kGridHeight);
        EXPECT_DOUBLE_EQ(view->unreadMemberView()->frame().y(), 667 - 238);
        view->CloseView();
    }
}

TEST_F(JTShowUnreadMemberViewTest, TappingAMemberOpensHimAndCloses)
{
    auto view = sheet({ "10003", "20001" });
    view->didSelectItem(*view->collectionView(), { 0, 1 });
    EXPECT_EQ(opened, std::vector<std::string> { "20001" });
    EXPECT_EQ(view->superviewPtr(), nullptr);

    auto other = sheet({ "10003" });
    other->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(other->superviewPtr(), nullptr);
    EXPECT_EQ(opened.size(), 1u) << "closing opens nobody";
}

}  // namespace
}  // namespace urgentreadtest
