/*
 * Checks the line of text a comment row builds from the commenter, the person answered and the
 * content, along with the colour of the names and the buttons laid over them. The fixture installs
 * a text measurer with fixed advances and a one-colour skin table, so frames and colours can be
 * worked out by hand. Each test builds a comment record, hands it to a new cell with setView(),
 * and reads the label and buttons back or taps them.
 */
#include "app/UI/workCircle/mainCommentCell.h"

#include "app/account/JTProfile.h"
#include "platform/ui/Button.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Records whom the cell asks to open. The link callback is left empty because no case here taps a
// link.
class Opened : public mainCommentCellDelegate {
public:
    std::vector<std::string> people;
    void commentCellOpenPerson(const std::string& blogger, const std::shared_ptr<EmployeeModel>&,
        const std::shared_ptr<ui::Button>&) override
    {
        people.push_back(blogger);
    }
    void commentCellOpenLink(const std::string&) override { }
};

class mainCommentCellTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Fixed factors make the sizes predictable on any machine. The expected frames fit 13
        // points: a two-character name is 2 × 13 = 26 wide and 1.2 × 13 = 15.6 high.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        // The profile is one shared instance, so it is dropped here and again in TearDown();
        // otherwise the colour table set below would carry over between tests.
        JTProfile::releaseShareInstance();
        foundation::Dictionary table;
        table.set("bgcor6", foundation::Value("5c9afe"));
        JTProfile::shareInstance()->setSkinColorTable(table);
    }
    void TearDown() override
    {
        JTProfile::releaseShareInstance();
        UiTest::TearDown();
    }
    static std::shared_ptr<EcircleMomentDelivery> comment(
        const std::string& content, std::optional<std::string> answered)
    {
        auto d = std::make_shared<EcircleMomentDelivery>();
        d->owner_id = "10002_1001";
        d->content = content;
        d->userInfo = std::make_shared<EmployeeModel>();
        d->userInfo->name = "李娜";
        d->userInfo->phone = "13800000002";
        // No value leaves replyUserinfo null, while an empty string gives a record with an empty
        // name; the cell has to treat both as a plain comment. The answered person never gets a
        // phone, which the tap test relies on.
        if (answered) {
            d->replyUserinfo = std::make_shared<EmployeeModel>();
            d->replyUserinfo->name = *answered;
        }
        return d;
    }
    // As a member it is there before SetUp() makes the profile and outlives the release in
    // TearDown().
    testsupport::TempHome home_;
};

TEST_F(mainCommentCellTest, LinesNamesAndTheirColours)
{
    // The same colour as the table's "5c9afe": hex 5c, 9a and fe are 92, 154 and 254.
    const ui::Color accent = ui::Color::rgb(92, 154, 254);
    struct Case {
        std::optional<std::string> answered;
        std::string line;
        bool secondButton;
    };
    // The last case has the same name on both sides. The second name must be coloured and covered
    // at its own place, so a plain search for the name, which finds the first one at index 0,
    // would not do.
    for (const Case& c : { Case { std::nullopt, "李娜 : 好的", false },
             Case { std::string("张伟"), "李娜回复张伟 : 好的", true },
             Case { std::string(""), "李娜 : 好的", false },  // an answer to nobody by name
             Case { std::string("李娜"), "李娜回复李娜 : 好的", true } }) {
        SCOPED_TRACE(c.line);
        auto cell = mainCommentCell::create(278);
        cell->setView(comment("好的", c.answered));
        ASSERT_TRUE(cell->label());
        EXPECT_EQ(cell->label()->emoticonText(), c.line);
        EXPECT_EQ(cell->label()->attributedText()->colorAt(0), accent);
        // Index 2 is the first character after the two-character name, where the accent colour has
        // to end.
        EXPECT_EQ(cell->label()->attributedText()->colorAt(2), std::nullopt);
        EXPECT_EQ(static_cast<bool>(cell->answeredButton()), c.secondButton);
        EXPECT_EQ(cell->commenterButton()->frame().width(), 26);
        EXPECT_NEAR(cell->commenterButton()->frame().height(), 15.6, 1e-9);
        if (c.secondButton) {
            EXPECT_EQ(cell->label()->attributedText()->colorAt(4), accent);  // after "回复"
            // Two characters of name and two of "回复" come before the answered name: 4 × 13 = 52.
            EXPECT_EQ(cell->answeredButton()->frame().x(), 52);
        }
    }
}

// The id passed on is the part of owner_id before the underscore: "10002_1001" gives "10002".
// Whether a tap opens anything depends on the phone, which the commenter has and the answered
// person lacks, so the second tap leaves the list at one entry.
TEST_F(mainCommentCellTest, TheCommenterOpensByHisIdAndNobodyWithoutAPhone)
{
    auto opened = std::make_shared<Opened>();
    auto cell = mainCommentCell::create(278);
    cell->delegate = opened;
    cell->setView(comment("好", std::string("张伟")));
    cell->commenterButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened->people, (std::vector<std::string> { "10002" }));
    EXPECT_EQ(cell->commenterButton()->backgroundColor(), ui::Color::rgb(220, 220, 220));
    // The answered person has no phone: greyed, nothing opens.
    cell->answeredButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened->people.size(), 1u);
}

}  // namespace
