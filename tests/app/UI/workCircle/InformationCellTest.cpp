/*
 * Draws single notification cells from JSON text and checks their layout, their text and what they
 * tell their delegate when tapped. The JSON goes through the app's own analysis step, the first
 * notification of the result is set on a cell, and taps are sent to the cell's controls or link
 * handler directly. A recording delegate keeps what the cell reports, so a test can also prove
 * that a tap reported nothing. The delegate has to be set before the taps, and one test needs a
 * current user installed before it opens the contacts.
 */
#include "app/UI/workCircle/InformationCell.h"

#include "app/UI/workCircle/logic/FindingdataAnalysis.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"
#include "tests/app/storage/StorageTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <string>
#include <vector>

namespace {

using namespace wcui;

// Keeps the reports in the order they arrive, so an empty list means the cell stayed silent.
class Recorder final : public InformationCellDelegate {
public:
    void recoveryInfomationUserInfoShow(const std::shared_ptr<ui::Label>& label) override
    {
        highlighted.push_back(label);
    }
    void informationCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>&) override
    {
        persons.push_back(blogger);
    }
    void informationCellOpenLink(const std::string& url) override { links.push_back(url); }

    std::vector<std::shared_ptr<ui::Label>> highlighted;
    std::vector<std::string> persons, links;
};

// Gives the first notification only; a null or empty list becomes nullptr, which callers check
// for.
std::shared_ptr<notifyModel> parse(const std::string& json)
{
    auto list = FindingdataAnalysis::analysisNotify(foundation::Json::parse(json));
    return list && !list->empty() ? list->front() : nullptr;
}

class InformationCellTest : public WorkCircleUiTest {
protected:
    std::shared_ptr<InformationCell> draw(const std::string& json)
    {
        auto n = parse(json);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void;
        // the message shows the JSON that failed.
        EXPECT_TRUE(n) << json;
        auto cell = std::make_shared<InformationCell>("newInfoCell");
        cell->delegate = recorder_;
        cell->setFrame({ 0, 0, 375, 300 });
        cell->setView(n);
        return cell;
    }

    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(InformationCellTest, TheQuoteMovesRightOfAThumbnailAndKeepsToTwoLines)
{
    // Has no spaces and is far too long for two lines at a width of 375, so the line limit has to
    // act.
    const std::string longQuote(600, 'x');
    struct Case {
        const char* name;
        std::string img;
        bool thumbnail;
        // The thumbnail pushes the quote right by 52.5, from 22 to 74.5.
        double quoteX;
    };
    // The backslashes stay in the raw string on purpose: img is a JSON string that itself holds a
    // JSON list, so its inner quotes must arrive escaped.
    for (const Case& c :
        { Case { "NoPicture", "[]", false, 22 },
            Case { "Pictures",
                R"([{\"small_link\":\"http://127.0.0.1:9/s\",\"real_link\":\"http://127.0.0.1:9/r\"}])",
                true, 74.5 } }) {
        SCOPED_TRACE(c.name);
        auto cell = draw(R"([{"notify_type":1,"moment":{"moment_id":7,"content":")" + longQuote
            + R"(","img":")" + c.img
            + R"(","userinfo":{"name":"张伟"}},"comment":{"comment_id":11,"content":"好","owner_id":"10002_1001","userinfo":{"name":"李娜","phone":"13800000002"}}}])");
        EXPECT_EQ(static_cast<bool>(cell->thumbnail()), c.thumbnail);
        EXPECT_DOUBLE_EQ(cell->quoteLabel()->frame().x(), c.quoteX);
        EXPECT_EQ(cell->quoteLabel()->lineLimit(), 2);
        EXPECT_LE(cell->quoteLabel()->frame().height(), cell->band()->frame().height());
        // substr counts bytes: two Chinese characters of three bytes each in UTF-8, plus " : ",
        // make 9.
        EXPECT_EQ(cell->dynamicContent.substr(0, 9), "张伟 : ");
        // The part of owner_id before the underscore: "10002_1001" gives "10002".
        EXPECT_EQ(cell->blogger, "10002");
    }
}

TEST_F(InformationCellTest, APersonWithoutAPhoneOpensNothingButTheNameStillGreys)
{
    auto cell = draw(
        R"([{"notify_type":1,"moment":{"moment_id":7},"comment":{"comment_id":11,"content":"好","owner_id":"10002_1001","userinfo":{"name":"李娜"}}}])");
    // The comment has an owner_id, so the absent phone alone is what stops the person from
    // opening. The avatar does not grey the name either.
    cell->avatarButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(recorder_->persons.empty());
    EXPECT_TRUE(recorder_->highlighted.empty());
    cell->nameButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(recorder_->persons.empty());
    ASSERT_EQ(recorder_->highlighted.size(), 1u);
    EXPECT_EQ(recorder_->highlighted[0], cell->nameLabel());
    EXPECT_NE(cell->nameLabel()->backgroundColor(), ui::Color::clear());
}

TEST_F(InformationCellTest, ALikerFoundInTheContactsOpensByHisContactId)
{
    // The stores of 张伟 in corp 1001, as the app opens them.
    JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("10001", "1001"));
    // Its destructor runs on every way out, including the early return of a failed ASSERT. Being
    // declared before the database and the cell, it is destroyed after them, so the user stays
    // installed while they exist.
    struct Uninstall {
        ~Uninstall() { JTCurrentUserProvider::install(nullptr); }
    } uninstall;
    auto contacts = JTContactsDatabase::create();
    ASSERT_TRUE(contacts);
    auto zhao = std::make_shared<JTContacter>();
    zhao->contacterID = "10004";
    zhao->corpID = 1001;
    zhao->name = "赵敏";
    zhao->phone = "13800000004";
    ASSERT_TRUE(contacts->insertItemLocalContactData(zhao));
    // The like carries no owner_id, only a phone equal to the stored contact's. The "10004"
    // expected below can therefore come only from the contacts.
    auto cell = draw(
        R"([{"notify_type":4,"moment":{"moment_id":7},"like":{"like_id":16,"create_time":"2024-03-05 09:00:00","userinfo":{"name":"赵敏","phone":"13800000004"}}}])");
    EXPECT_EQ(cell->commentContent, "点了赞");
    cell->avatarButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(recorder_->persons, std::vector<std::string> { "10004" });
}

TEST_F(InformationCellTest, HostileTextDrawsSafely)
{
    std::vector<std::string> opened;
    struct Links final : public InformationCellDelegate {
        explicit Links(std::vector<std::string>& out)
            : out(out)
        {
        }
        void recoveryInfomationUserInfoShow(const std::shared_ptr<ui::Label>&) override { }
        void informationCellOpenPerson(
            const std::string&, const std::shared_ptr<EmployeeModel>&) override
        {
        }
        void informationCellOpenLink(const std::string& url) override { out.push_back(url); }
        // Refers to the test's own vector, which is declared before the delegate and so outlives
        // it.
        std::vector<std::string>& out;
    };
    auto links = std::make_shared<Links>(opened);
    const std::string longName(200, 'N');
    // Mixes a right-to-left override, Arabic text, a null userinfo and several URL schemes in one
    // notification.
    auto n = parse(
        R"j([{"notify_type":1,"moment":{"moment_id":7,"content":"\u202Eabc file:///etc/passwd","userinfo":null},"comment":{"comment_id":11,"content":"تجربة javascript:alert(1) tel:10086 ftp://files.example.com/a www.example.com","owner_id":"10002_1001","create_time":"2024-03-05 09:00:00","userinfo":{"name":")j"
        + longName + R"("}}}])");
    ASSERT_TRUE(n);
    auto cell = std::make_shared<InformationCell>("newInfoCell");
    cell->delegate = links;
    cell->setView(n);
    // The model text stays whole at 200 characters; only the drawn width is limited.
    EXPECT_EQ(cell->name, longName);
    // The long name is cut before the time text instead of running under it.
    EXPECT_LE(cell->nameButton()->frame().maxX(), cell->timeLabel()->frame().x());
    EXPECT_GE(cell->commentLabel()->frame().height(), 0);
    for (const auto& label : { cell->commentLabel(), cell->quoteLabel() }) {
        for (const auto& link : label->links())
            cell->emoticonLabelDidSelectLink(*label, link.text, ui::EmoticonLinkType::Added);
    }
    EXPECT_EQ(opened, std::vector<std::string> { "http://www.example.com" });
}

}  // namespace
