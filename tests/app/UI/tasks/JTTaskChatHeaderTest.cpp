// The discussion's header and what it opens: the marks, the deadline and members texts, the
// name growing while typed, the quoted mail or message (and quotes that are neither), the
// description preview, and the quoted mail's page, which opens only over http(s) and with
// scripts off.
#include "tests/app/UI/tasks/TaskChatTestSupport.h"

#include "app/UI/tasks/JTMessage2TaskSummaryView.h"
#include "app/UI/tasks/internal/TaskChatQuotedPage.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/ImageLoader.h"

#include <cmath>

namespace taskchattest {
namespace {

// Builds a complete, plain task so that a test names only the fields it cares about. The defaults
// give two members whose names are known, category "0" (not archived), and leave the deadline and
// the quote as a new task has them.
std::shared_ptr<JTTaskInfo> taskWith(const std::function<void(JTTaskInfo&)>& fill)
{
    auto t = std::make_shared<JTTaskInfo>();
    t->taskID = kTask;
    t->corpID = "1001";
    t->creatorID = "10001";
    t->name = "季度总结";
    t->createTime = "1767225600000";
    t->category = "0";
    t->membersID = foundation::Value(
        foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
    // Runs last so that the caller can override any default set above, as the deadline table does
    // with category and members.
    fill(*t);
    return t;
}

// Turns seconds since 1970 into the text of whole milliseconds that a task keeps its times in. The
// cast cuts rather than rounds, so 1.2345 gives "1234". long long is needed since today's values
// do not fit into 32 bits.
std::string millis(double seconds)
{
    return std::to_string(static_cast<long long>(seconds * 1000));
}

// Writes the header's callbacks into one list instead of one flag each, so a test can check their
// order and that no extra call came in between.
struct TapRecorder : TaskInformationViewDelegate {
    std::vector<std::string> calls;
    void taskInforViewBeginChangeName(JTTaskInformationView&) override { calls.push_back("name"); }
    void taskInforViewWillShowDescription(JTTaskInformationView&) override
    {
        calls.push_back("description");
    }
    void taskInforViewWillChangeDate(JTTaskInformationView&) override { calls.push_back("date"); }
    void taskInforViewWillChangeMembers(JTTaskInformationView&) override
    {
        calls.push_back("members");
    }
    void mail2TaskSummaryViewDidTapInContent(
        JTMail2TaskSummaryView&, const std::string& html) override
    {
        calls.push_back("mail " + html);
    }
};

using JTTaskChatHeaderTest = TaskChatTest;

// Lays out a fresh header for each row of the table and compares the texts, the two marks and the
// heights. A new header for each case keeps a mark shown by one case from leaking into the next.
TEST_F(JTTaskChatHeaderTest, MarksDeadlineAndMembersFollowTheTask)
{
    // Read once, so that the deadlines and the texts expected for them are worked out from the
    // same instant.
    const double now = foundation::Clock::shared()->now();
    struct Case {
        const char* name;
        std::string deadline;
        const char* category;
        foundation::Value members;
        std::string dateText;
        bool overdue;
        bool archived;
        std::string membersText;
    };
    const foundation::Value two = foundation::Value(
        foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
    const std::string later = millis(now + 3 * 86400);
    // An archived task shows its archived mark in place of the overdue one, although its deadline
    // is two days gone. A deadline of this moment counts as within a day, not as overdue. In
    // UnknownMember the names keep the order of the ID list (10002, 99999, 10001), and an ID
    // without a known user still takes its place in the text.
    const std::vector<Case> cases {
        { "NoDeadline", "", "0", two, "设定截止日期", false, false, "张伟，李娜" },
        { "Today", millis(now), "0", two,
            "一天内（" + foundation::formatDate(foundation::Date { now }, "yyyy-MM-dd") + "）",
            false, false, "张伟，李娜" },
        { "Later", later, "0", two,
            foundation::formatDate(foundation::Date { now + 3 * 86400 }, "yyyy-MM-dd HH:mm"), false,
            false, "张伟，李娜" },
        { "Overdue", millis(now - 2 * 86400), "0", two,
            foundation::formatDate(foundation::Date { now - 2 * 86400 }, "yyyy-MM-dd HH:mm"), true,
            false, "张伟，李娜" },
        { "ArchivedAndOverdue", millis(now - 2 * 86400), "4", two,
            foundation::formatDate(foundation::Date { now - 2 * 86400 }, "yyyy-MM-dd HH:mm"), false,
            true, "张伟，李娜" },
        { "NoMembers", "", "0", foundation::Value(foundation::Array {}), "设定截止日期", false,
            false, "请选择成员" },
        { "UnknownMember", "", "0",
            foundation::Value(foundation::Array { foundation::Value("10002"),
                foundation::Value("99999"), foundation::Value("10001") }),
            "设定截止日期", false, false, "李娜，未知成员，张伟" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = JTTaskInformationView::create(375, taskWith([&](JTTaskInfo& t) {
            t.deadLine = c.deadline;
            t.category = c.category;
            t.membersID = c.members;
        }));
        EXPECT_EQ(header->dateLB()->text(), c.dateText);
        // The text that stands in for a missing deadline is drawn lighter (0.8) than a real date
        // (0.6).
        EXPECT_EQ(header->dateLB()->textColor(), ui::Color::white(c.deadline.empty() ? 0.8 : 0.6));
        EXPECT_EQ(!header->overdueLb()->isHidden(), c.overdue);
        EXPECT_EQ(!header->archivedLb()->isHidden(), c.archived);
        EXPECT_EQ(header->membersLB()->text(), c.membersText);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the text and leaves what follows it open.
        EXPECT_EQ(header->createInfoLB()->text().rfind("张伟创建于", 0), 0u);
        // The card ends 15 under the members row, the header 25 under the card.
        EXPECT_EQ(header->contentView()->frame().height(),
            std::floor(std::max(
                header->membersLB()->frame().maxY(), header->dateLB()->frame().maxY() + 48))
                + 15);
        EXPECT_EQ(header->frame().height(), header->contentView()->frame().height() + 25);
    }
}

// Taking the focus in the name field reports "name" to the delegate. Each tap then reports itself,
// and the first one must also take the focus away again.
TEST_F(JTTaskChatHeaderTest, TapsEndTheNameEditAndReachTheScreen)
{
    auto header = JTTaskInformationView::create(375, taskWith([](JTTaskInfo&) {}));
    auto taps = std::make_shared<TapRecorder>();
    header->setDelegate(taps);
    window->addSubview(header);
    ASSERT_TRUE(header->taskNameField()->becomeFirstResponder());
    header->tapDate();
    EXPECT_FALSE(header->taskNameField()->isFirstResponder());
    header->tapMembers();
    header->tapDescription();
    // Exactly four calls in this order: ending the edit through the date tap must not report
    // anything of its own.
    EXPECT_EQ(taps->calls, (std::vector<std::string> { "name", "date", "members", "description" }));
}

// The field's height drives the header's, so both are measured before typing, after typing and
// after the reset.
TEST_F(JTTaskChatHeaderTest, TheNameGrowsWhileTypedAndResetPutsTheStoredOneBack)
{
    auto header = JTTaskInformationView::create(375, taskWith([](JTTaskInfo&) {}));
    window->addSubview(header);
    // Taken before the field has the focus, as the base for the growth checked below.
    const double height = header->frame().height();
    const double field = header->taskNameField()->frame().height();
    ASSERT_TRUE(header->taskNameField()->becomeFirstResponder());
    // Long enough to need more lines than the stored name does at a width of 375; a shorter text
    // would leave the height as it was and prove nothing.
    ASSERT_TRUE(window->typeText(
        "，并且把下个季度的预算、人员安排和市场活动计划一起整理成一份完整的报告发给大家"));
    const double grown = header->taskNameField()->frame().height();
    EXPECT_GT(grown, field);
    // The header takes over the field's growth point for point: a field going from 20 to 60 makes
    // the header 40 higher.
    EXPECT_EQ(header->frame().height(), height + (grown - field));
    // Has to do three things at once: restore the text from the task, give up the focus and lay
    // the header out again for the shorter name.
    header->resetName();
    EXPECT_EQ(header->taskNameField()->text(), "季度总结");
    EXPECT_FALSE(header->taskNameField()->isFirstResponder());
    // Asks only that the header shrank from its grown height.
    EXPECT_LT(header->frame().height(), height + (grown - field));
}

// One quote text with the summary it should lead to. At most one of the two flags is set; with
// both false the header must show no summary at all.
struct QuoteCase {
    const char* name;
    std::string quote;
    bool mail;
    bool message;
};

class TaskChatQuoteTest : public TaskChatTest, public testing::WithParamInterface<QuoteCase> { };

// Covers quotes that cannot be read as well as good ones: whatever the text, the header needs a
// finite height, at most one summary, and no picture fetch.
TEST_P(TaskChatQuoteTest, AQuoteShowsItsSummaryOrNothing)
{
    const QuoteCase& c = GetParam();
    auto loader = ui::ImageLoader::shared();
    // The loader is shared beyond this header, so the test compares with the count before instead
    // of expecting zero.
    const std::size_t fetches = loader->pendingFetchCount();
    auto header
        = JTTaskInformationView::create(375, taskWith([&](JTTaskInfo& t) { t.quote = c.quote; }));
    EXPECT_EQ(header->summaryView4Mail() != nullptr, c.mail);
    EXPECT_EQ(header->summaryView4Message() != nullptr, c.message);
    // Sizes can come from the quote itself, such as the h and w of a picture link; a NaN or an
    // infinity from working with them would show up here.
    EXPECT_TRUE(std::isfinite(header->frame().height()));
    // Shown again: never two summaries.
    header->setTask(header->task());
    std::size_t summaries = 0;
    // Counts by class name among the card's subviews, since the two accessors can return only one
    // view each and would not reveal an old summary left behind.
    for (const auto& v : header->contentView()->subviews()) {
        if (v->className() == "JTMail2TaskSummaryView"
            || v->className() == "JTMessage2TaskSummaryView")
            ++summaries;
    }
    EXPECT_EQ(summaries, c.mail || c.message ? 1u : 0u);
    EXPECT_EQ(loader->pendingFetchCount(), fetches) << "nothing outside http(s) is fetched";
}

// The type alone makes a mail summary, even when time, sender and subject have the wrong JSON
// types. A message summary also needs an object in its list: an empty list or a list of numbers
// gives none. The Mail case needs the j delimiter because its text contains a bracket followed by
// a quote, which would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(, TaskChatQuoteTest,
    testing::Values(QuoteCase { "Empty", "", false, false },
        QuoteCase { "NotJson", "{\"type\":\"mail\"", false, false },
        QuoteCase { "JsonArray", "[1,2]", false, false },
        QuoteCase { "OtherType", "{\"type\":\"file\"}", false, false },
        QuoteCase { "Mail",
            R"j({"type":"mail","time":1767225600000,"sender":"王强","subject":"<b>报价</b>",)j"
            R"j("summary":"%41 附件见内","html":"javascript:alert(1)"})j",
            true, false },
        QuoteCase { "MailTimeAsText", R"({"type":"mail","time":"x","sender":1,"subject":[]})", true,
            false },
        QuoteCase { "MessageEmptyList", R"({"type":"message","list":[]})", false, false },
        QuoteCase { "MessageListOfNumbers", R"({"type":"message","list":[1]})", false, false },
        QuoteCase { "MessageFilePicture",
            R"({"type":"message","list":[{"time":1767225600000,"createId":"10002",)"
            R"("content":"file:///etc/passwd?h=10&w=10","content_type":"picture"}]})",
            false, true },
        QuoteCase { "MessageVoiceWithoutEquals",
            R"({"type":"message","list":[{"content":"javascript:x","content_type":"audio"}]})",
            false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through the whole way from the stored quote over the summary tap to the pushed page, first
// with links that must open nothing, then with one served over http.
TEST_F(JTTaskChatHeaderTest, AQuotedMailOpensItsPageOnlyOverHttpWithScriptsOff)
{
    testsupport::ImageServer pages;
    pages.serve("/mail.html", "<html><body><script>document.title='x'</script>报价</body></html>");
    // The link goes through the JSON writer, not through string joining, so characters in it are
    // escaped properly. Should writing fail, the empty quote gives no summary and the assertion on
    // it stops the test.
    auto quote = [&](const std::string& html) {
        foundation::Dictionary d;
        d.set("type", foundation::Value("mail"));
        d.set("subject", foundation::Value("报价"));
        d.set("html", foundation::Value(html));
        return foundation::Json::write(foundation::Value(d)).value_or("");
    };
    auto stored = store()->taskWithID(kTask);
    for (const std::string& html : { std::string("javascript:alert(1)"),
             std::string("file:///etc/passwd"), std::string("orbalt://open"), std::string() }) {
        SCOPED_TRACE(html);
        stored->quote = quote(html);
        // Stored before the screen is opened, so that each pass opens the discussion with its own
        // quote.
        ASSERT_TRUE(store()->updateTask(stored));
        openScreen();
        ASSERT_TRUE(screen->header()->summaryView4Mail());
        screen->header()->summaryView4Mail()->tapInContent();
        // Lets pending work run out first; otherwise a page that was still about to be pushed
        // would be missed by the next check.
        clock_->runUntilIdle();
        EXPECT_EQ(nav->topViewController(), screen) << "nothing opens";
        // The page refuses such a link by itself too, so the rule does not hang on the tap handler
        // alone.
        EXPECT_EQ(TaskChatQuotedPage::create(html), nullptr);
    }
    stored->quote = quote(pages.url("/mail.html"));
    ASSERT_TRUE(store()->updateTask(stored));
    openScreen();
    screen->header()->summaryView4Mail()->tapInContent();
    clock_->runFor(0.5);
    auto page = std::dynamic_pointer_cast<TaskChatQuotedPage>(nav->topViewController());
    ASSERT_TRUE(page);
    // The document stays empty until the page's text has come from the server, so the checks on
    // its content must wait.
    ASSERT_TRUE(wait([&] { return !page->shownDocument().empty(); }));
    EXPECT_EQ(pages.requests("/mail.html"), 1);
    // Position 0 matters: a policy given in a meta tag does not cover scripts that stand before
    // it, so it has to come ahead of the mail's own markup.
    EXPECT_EQ(page->shownDocument().find("<meta http-equiv=\"Content-Security-Policy\" "
                                         "content=\"script-src 'none';"),
        0u);
    EXPECT_NE(page->shownDocument().find("报价"), std::string::npos);
    ui::WebRequest file { "file:///etc/passwd" };
    // Links inside the mail follow the same rule as the mail itself; the delegate method is asked
    // directly, once for a file and once for an http address.
    EXPECT_FALSE(page->shouldStartLoad(*page->webView(), file, ui::WebNavigationType::LinkClicked));
    ui::WebRequest web { pages.url("/other.html") };
    EXPECT_TRUE(page->shouldStartLoad(*page->webView(), web, ui::WebNavigationType::LinkClicked));
}

// The screen does not know the other pages itself: it pushes whatever controller the link's
// factory returns, and an unset factory must leave the tap without effect.
TEST_F(JTTaskChatHeaderTest, TheDetailButtonsPushWhatTheLinksMakeAndNothingWithoutThem)
{
    openScreen();
    auto& links = TaskDetailLinks::shared();
    // The links are shared by the whole process, so they are copied here and put back at the end.
    const TaskDetailLinks saved = links;
    links = {};
    screen->tapInSettingBtn();
    screen->header()->tapMembers();
    screen->header()->tapDescription();
    EXPECT_EQ(nav->topViewController(), screen) << "no link, nothing pushed";

    std::vector<std::string> made;
    // Makes a factory that notes its label and the task it was given. The list is held by
    // reference, so these factories must not stay in the links after the test returns.
    auto factory = [&](const char* what) {
        return [&made, what](const std::shared_ptr<JTTaskInfo>& task) {
            made.push_back(std::string(what) + " " + (task ? task->taskID : ""));
            return std::make_shared<ui::ViewController>();
        };
    };
    links.settings = factory("settings");
    links.members = factory("members");
    links.description = factory("description");
    // The plus turns each lambda into a plain function pointer. Without it the three would have
    // three different types and the braced list could not be looped over.
    for (auto tap : { +[](JTTaskChatViewController& s) { s.tapInSettingBtn(); },
             +[](JTTaskChatViewController& s) { s.header()->tapMembers(); },
             +[](JTTaskChatViewController& s) { s.header()->tapDescription(); } }) {
        tap(*screen);
        clock_->runFor(1);
        EXPECT_NE(nav->topViewController(), screen);
        // Back to the discussion before the next tap, since each pass expects to start with it on
        // top.
        nav->popViewController(false);
        clock_->runFor(1);
    }
    EXPECT_EQ(
        made, (std::vector<std::string> { "settings 4001", "members 4001", "description 4001" }));
    // Reached even when a check above fails, because EXPECT goes on. An ASSERT added in between
    // would return early and leave the links changed for later tests.
    links = saved;
}

// Pages above the discussion report their changes by notification; the test posts the same ones
// and looks at what the open screen makes of them.
TEST_F(JTTaskChatHeaderTest, MemberAndDescriptionChangesAndArchivingReachTheOpenScreen)
{
    openScreen();
    // A copy, so that the screen's own task stays untouched and the new member can reach the
    // header only through the notification.
    auto answered = std::make_shared<JTTaskInfo>(*screen->task());
    answered->membersID = foundation::Value(foundation::Array {
        foundation::Value("10001"), foundation::Value("10002"), foundation::Value("10003") });
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(taskntf::kMemberDidChange, foundation::Value(answered));
    EXPECT_EQ(screen->header()->membersLB()->text(), "张伟，李娜，王强");

    foundation::Dictionary saved;
    // The second item is a picture with a file link: the description must be taken over as it
    // stands, yet its preview may fetch nothing.
    saved.set(taskntf::kContentKey,
        foundation::Value(R"([{"type":"text","content":"新的描述"},{"type":"image",)"
                          R"("content":"file:///etc/passwd?h=10&w=10"}])"));
    auto loader = ui::ImageLoader::shared();
    const std::size_t fetches = loader->pendingFetchCount();
    // Carries no task object; the new content travels in the user info under its key.
    center.post(taskntf::kDescriptionDidSave, {}, saved);
    EXPECT_EQ(screen->task()->comment, saved.get(taskntf::kContentKey).string());
    EXPECT_EQ(loader->pendingFetchCount(), fetches);

    // The settings screen on top archives the task: back on the discussion, archived.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    // Only the category before archiving is passed along; that the task is now archived is told by
    // the notification itself.
    foundation::Dictionary archived;
    archived.set(taskntf::kOldCategoryKey, foundation::Value("0"));
    center.post(taskntf::kArchiveTask, {}, archived);
    clock_->runFor(1);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(screen->isArchived());
    EXPECT_TRUE(screen->inputPanel()->isHidden());
}

}  // namespace
}  // namespace taskchattest
