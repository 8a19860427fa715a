// Creating a corp from the create page, the inviter page and the join page, against the
// stand-in: what the server received, what was entered and what was posted.
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTInviteCodeVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/internal/CorpRules.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corpuitest {
namespace {

// Drives the create, inviter and join pages by typing and tapping, then checks the requests the
// server recorded, the corp-change notices and the recorded events. Each corp test starts with a
// signed-in user who has no corp and with an empty request record. A tap that creates starts two
// requests, one to make the corp and one to enter it, and several tests refuse the second to see
// that a retry does not make another corp. Tests wait for a corp change or an alert, let the
// network settle, and only then count. The keyboard rule and the join page's layout are checked at
// the end without a server.
class CorpCreationTest : public CorpScreensTest {
protected:
    void SetUp() override
    {
        CorpScreensTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(signIn(kZhaoPhone, kZhaoPassword, ""));
        // Sign-in sends requests too; clearing them here lets the tests expect exact counts.
        server_->clearRecordedRequests();
    }
    std::shared_ptr<JTCreateCorpVC> openCreate()
    {
        auto page = std::make_shared<JTCreateCorpVC>();
        open(page);
        return page;
    }
    // Types `text` into the focused field as a user would.
    void type(const std::shared_ptr<ui::TextField>& field, const std::string& text)
    {
        field->becomeFirstResponder();
        ASSERT_TRUE(window->typeText(text));
        settle();
    }
    // Returns the first field of that name. An absent field gives nullopt, which is different from
    // a field sent with empty text, so a test can tell "no code sent" from "empty code sent".
    [[nodiscard]] std::optional<std::string> formField(
        const platformserver::RecordedRequest& r, const std::string& name) const
    {
        for (const auto& [k, v] : r.formFields) {
            if (k == name)
                return v;
        }
        return std::nullopt;
    }
};

TEST_F(CorpCreationTest, CreateWithoutInviterSendsOnlyTheNameAndEnters)
{
    auto page = openCreate();
    EXPECT_FALSE(page->createButton()->isEnabled());
    type(page->corpTextField(), "新团队");
    EXPECT_TRUE(page->createButton()->isEnabled());
    ASSERT_TRUE(ui::drive::tap(*page->createButton()));
    // An alert also ends the wait, so a failed creation shows up at once; the count below then
    // separates success from failure.
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0 || ui::AlertView::current(); }));
    // Lets requests still under way finish, so that a surplus post would be counted as well.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 1);
    auto posts = requests("POST /rizi_za/v1/user/corps");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(formField(posts[0], "corp_name"), "新团队");
    EXPECT_EQ(formField(posts[0], "code"), std::nullopt);
    EXPECT_EQ(currentCorp(), page->creation()->createdCorp()->corpID);
    EXPECT_EQ(events(), std::vector<std::string> { "Creat_Corp" });
}

TEST_F(CorpCreationTest, RefusedCorpLoginThenCreateAgainMakesOneCorp)
{
    auto page = openCreate();
    type(page->corpTextField(), "一次团队");
    // Only entering the corp is refused. The corp itself is made on the server by the first tap,
    // which is the state the second tap has to cope with.
    server_->refuseNextRequests("POST", "user/login_corp");
    ASSERT_TRUE(ui::drive::tap(*page->createButton()));
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 0);
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    settle();

    ASSERT_TRUE(ui::drive::tap(*page->createButton()));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0 || ui::AlertView::current(); }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 1);
    // One creation against two logins: the second tap reuses the corp remembered by the page and
    // repeats only the step that failed.
    EXPECT_EQ(received("POST /rizi_za/v1/user/corps"), 1);
    EXPECT_EQ(received("POST /rizi_za/v1/user/login_corp"), 2);
    // Asks the server through a separate client, so the result does not depend on what the app has
    // stored.
    auto list = other(kZhaoPhone, kZhaoPassword).get("user/corps").json();
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(CorpCreationTest, NameIsCutAtFiftyUnits)
{
    auto page = openCreate();
    type(page->corpTextField(), std::string(60, 'a'));
    EXPECT_EQ(page->corpTextField()->text(), std::string(50, 'a'));
    // Emptying the field must disable the button again, even though a valid name was there before.
    page->corpTextField()->setText("");
    page->textFieldDidChange();
    EXPECT_FALSE(page->createButton()->isEnabled());
}

// The name decides the path: with one, confirming the number creates the corp; without one, the
// number goes back to the create page. In handedBack an empty string means "handed back empty",
// while nullopt means nothing was handed back.
struct InviterCase {
    const char* name;
    bool withCorpName;
    const char* number;
    bool creates;  // with a corp name: the corp is made with the number as code
    std::optional<std::string> handedBack;  // without one: what the opener keeps
};

class CorpCreationInviterTest : public CorpCreationTest,
                                public testing::WithParamInterface<InviterCase> { };

TEST_P(CorpCreationInviterTest, OneRuleOnBothPaths)
{
    const InviterCase& c = GetParam();
    auto page = openCreate();
    if (c.withCorpName)
        type(page->corpTextField(), "邀请团队");
    ASSERT_TRUE(ui::drive::tap(*page->inviteCodeButton()));
    settle();
    auto inviter = std::dynamic_pointer_cast<JTInviteCodeVC>(top());
    ASSERT_TRUE(inviter);
    // The empty case leaves the field untouched and confirms it as it is.
    if (std::string(c.number).size() > 0)
        type(inviter->numberField(), c.number);
    clock->runFor(1.5);  // a toast for a bad number goes away by itself
    // By now a toast raised while typing is gone, so the toast checked at the end comes from this
    // tap.
    ASSERT_TRUE(ui::drive::tap(*inviter->certainButton()));
    // Only a creating case has an outcome to wait for; in the others the wait would run until it
    // times out.
    if (c.creates) {
        ASSERT_TRUE(wait([&] { return changeCorpPosts > 0 || ui::AlertView::current(); }));
        ASSERT_TRUE(settleNetwork());
    }
    settle();

    auto posts = requests("POST /rizi_za/v1/user/corps");
    if (c.creates) {
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(formField(posts[0], "code"), std::string(c.number));
        EXPECT_EQ(changeCorpPosts, 1);
        EXPECT_EQ(events(), std::vector<std::string> {});  // the inviter page records nothing
        return;
    }
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(page->inviteCode(), c.handedBack);
    // Tests whether a value is present, not whether it has text, so the empty number also counts
    // as accepted and must lead back to the create page. A refused number shows the toast instead.
    if (c.handedBack) {
        EXPECT_EQ(top(), page);
    } else {
        EXPECT_EQ(toast(), corprules::kBadInviterText);
    }
}

// The number rule is the same with and without a name: 13800000001 has eleven digits and passes,
// 138000000012 has twelve and fails on both paths. 1380000000a has the right length but ends in a
// letter. Empty is tried only without a name, where it is accepted.
INSTANTIATE_TEST_SUITE_P(, CorpCreationInviterTest,
    testing::Values(InviterCase { "NameAndNumberCreate", true, "13800000001", true, {} },
        InviterCase { "NameAndLetterCreatesNothing", true, "1380000000a", false, {} },
        InviterCase { "NameAndTwelveDigitsCreateNothing", true, "138000000012", false, {} },
        InviterCase { "NoNameHandsNumberBack", false, "13800000001", false, "13800000001" },
        InviterCase { "NoNameEmptyHandsEmptyBack", false, "", false, "" },
        InviterCase { "NoNameTwelveDigitsRefused", false, "138000000012", false, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorpCreationTest, CreateWithHandedBackInviterSendsTheCode)
{
    auto page = openCreate();
    // Sets the code directly, as if the inviter page had handed it back, so the test covers only
    // what the create button does with it.
    page->setInviteCode("13800000001");
    type(page->corpTextField(), "带邀请人");
    ASSERT_TRUE(ui::drive::tap(*page->createButton()));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0 || ui::AlertView::current(); }));
    ASSERT_TRUE(settleNetwork());
    auto posts = requests("POST /rizi_za/v1/user/corps");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(formField(posts[0], "code"), "13800000001");
}

// The other roads to a new corp share the create page's memory of the corp it made.
struct RoadCase {
    const char* name;
    bool joinPage;  // the join page's form instead of the create page
    const char* inviter;  // confirmed on the inviter page with the name; nullptr: "创建"
    std::vector<std::string> events;  // what the two taps record
};

class CorpCreationRoadTest : public CorpCreationTest,
                             public testing::WithParamInterface<RoadCase> { };

// The two pages have different getters, so the first part collects the matching field, buttons and
// creation object; after that all roads run the same steps.
TEST_P(CorpCreationRoadTest, ARefusedCorpLoginThenAnotherTapMakesOneCorp)
{
    const RoadCase& c = GetParam();
    std::shared_ptr<JTTextField> nameField;
    std::shared_ptr<ui::Button> createButton;
    std::shared_ptr<ui::Button> inviterButton;
    std::shared_ptr<CorpCreation> creation;
    if (c.joinPage) {
        auto page = std::make_shared<JTJoinCorpVC>(JTJoinCorpVC::RecommendList {});
        open(page);
        nameField = page->createTextfield();
        createButton = page->createButton();
        inviterButton = page->inviteCodeButton();
        creation = page->creation();
    } else {
        auto page = openCreate();
        nameField = page->corpTextField();
        createButton = page->createButton();
        inviterButton = page->inviteCodeButton();
        creation = page->creation();
    }
    type(nameField, "路上的团队");
    // The keyboard goes down first: on the join page it covers the inviter button.
    nameField->resignFirstResponder();
    settle();
    // This is the button tapped both times: the page's own create button, or the inviter page's
    // confirm button when the case has an inviter.
    std::shared_ptr<ui::Button> confirm = createButton;
    if (c.inviter) {
        ASSERT_TRUE(ui::drive::tap(*inviterButton));
        settle();
        auto inviter = std::dynamic_pointer_cast<JTInviteCodeVC>(top());
        ASSERT_TRUE(inviter);
        type(inviter->numberField(), c.inviter);
        confirm = inviter->certainButton();
    }
    server_->refuseNextRequests("POST", "user/login_corp");
    ASSERT_TRUE(ui::drive::tap(*confirm));
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 0);
    // The corp is remembered although entering it was refused. The second tap depends on this, and
    // so does the ID comparison below, which would otherwise dereference an empty result.
    ASSERT_TRUE(creation->createdCorp());
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    settle();

    ASSERT_TRUE(ui::drive::tap(*confirm));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0 || ui::AlertView::current(); }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 1);
    auto posts = requests("POST /rizi_za/v1/user/corps");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(formField(posts[0], "corp_name"), "路上的团队");
    // Compares optionals, so a road without an inviter must send no code field at all; an empty
    // one would fail.
    EXPECT_EQ(formField(posts[0], "code"),
        c.inviter ? std::optional<std::string>(c.inviter) : std::nullopt);
    EXPECT_EQ(received("POST /rizi_za/v1/user/login_corp"), 2);
    EXPECT_EQ(currentCorp(), creation->createdCorp()->corpID);
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(other(kZhaoPhone, kZhaoPassword).get("user/corps").json().size(), 1u);
}

// The join page records one event per tap, hence two entries for a single corp. Creating through
// the inviter page records none, whichever page it was opened from.
INSTANTIATE_TEST_SUITE_P(, CorpCreationRoadTest,
    testing::Values(RoadCase { "JoinPage", true, nullptr, { "Creat_Corp", "Creat_Corp" } },
        RoadCase { "InviterFromTheCreatePage", false, "13800000001", {} },
        RoadCase { "InviterFromTheJoinPage", true, "13800000001", {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorpCreationTest, ApplyingWaitsForReviewAndEntersNothing)
{
    auto match = std::make_shared<JTRecommendCorpInfo>();
    match->corpID = "1001";
    match->corpName = "橙子科技有限公司";
    match->count = 2;
    auto page = std::make_shared<JTJoinCorpVC>(JTJoinCorpVC::RecommendList { match });
    open(page);
    EXPECT_TRUE(ui::drive::findShownByText(*page->view(), "你有2个通讯录朋友已加入团队"));
    // One match was passed in, so only row 0 exists and asking for row 1 yields null.
    EXPECT_FALSE(page->corpRow(1));
    ASSERT_TRUE(ui::drive::tap(*page->applyButton(0)));
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(alertTitle(), JTJoinCorpVC::kAppliedAlert);
    EXPECT_EQ(ui::drive::textOf(*page->applyButton(0)), JTJoinCorpVC::kWaitingTitle);
    // The disabled button keeps the user from applying to the same corp a second time.
    EXPECT_FALSE(page->applyButton(0)->isEnabled());
    EXPECT_EQ(events(), std::vector<std::string> { "Apply_Join" });
    // Applying posts to a path that ends in the corp's ID, unlike creating, which posts to
    // user/corps itself.
    EXPECT_EQ(received("POST /rizi_za/v1/user/corps/1001"), 1);
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(currentCorp(), "0");
}

TEST(JTJoinCorpVCRuleTest, KeyboardShiftStaysBetweenZeroAndTheKeyboard)
{
    // 667-point screen, field bottom 433: free space 667 - 64 - 433 - 100 = 70.
    EXPECT_DOUBLE_EQ(JTJoinCorpVC::keyboardShift(216, 433, 667), 146);
    // A keyboard of 50 fits into the 70 free points; 50 - 70 = -20 is raised to 0, so the page
    // never moves down.
    EXPECT_DOUBLE_EQ(JTJoinCorpVC::keyboardShift(50, 433, 667), 0);
    // With the field bottom at 700 the free space is 667 - 64 - 700 - 100 = -197. The plain
    // difference would be 413, and the shift is held at the keyboard's height of 216.
    EXPECT_DOUBLE_EQ(JTJoinCorpVC::keyboardShift(216, 700, 667), 216);
}

}  // namespace
}  // namespace corpuitest

namespace corpuitest {
namespace {

// Builds on the plain UI fixture, since the page gets its matches through the constructor and the
// layout needs no signed-in user.
class JTJoinCorpVCLayoutTest : public ui::testing::UiTest { };

// On every screen: the create heading's frame holds its line, each apply button lies inside its
// row, and "返回登录" is not drawn white on the light bar.
TEST_F(JTJoinCorpVCLayoutTest, HeadingButtonsAndBackTextFitEveryScreen)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        // Set before the page is built, so the page is laid out for this size from the start.
        ui::Screen::setSize(size);
        JTJoinCorpVC::RecommendList matches;
        for (const char* id : { "1001", "1002" }) {
            auto match = std::make_shared<JTRecommendCorpInfo>();
            match->corpID = id;
            match->corpName = "橙子科技有限公司";
            match->count = 2;
            matches.push_back(match);
        }
        auto page = std::make_shared<JTJoinCorpVC>(matches);
        window->setRootViewController(ui::NavigationController::create(page));
        clock->runFor(0.5);
        // Frames are read right after this, so pending layout has to be carried out first.
        window->layoutIfNeeded();

        auto heading = std::dynamic_pointer_cast<ui::Label>(
            ui::drive::findShownByText(*page->view(), "或创建属于你的团队"));
        ASSERT_TRUE(heading);
        EXPECT_GE(heading->frame().height(), heading->font().lineHeight());
        for (int i = 0; i < 2; ++i) {
            auto row = page->corpRow(i);
            auto apply = page->applyButton(i);
            ASSERT_TRUE(row && apply);
            // Compares right edges: on the 320-point screen a button placed for a wider one would
            // stick out of its row here.
            EXPECT_LE(apply->frame().maxX(), row->bounds().width());
        }
        auto button = page->rightBarButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "返回登录");
        EXPECT_NE(button->titleColorForState(ui::ControlState::Normal), ui::Color::white());
    }
}

}  // namespace
}  // namespace corpuitest
