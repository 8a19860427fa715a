// The cloud history screen over a page source the test answers by hand: what each request
// asks for, how a page is filtered and placed, the one request at a time, the 30-day early end
// of the animation, and what deleting leaves alone.
#include "app/UI/chat/JTHistoryChatVC.h"

#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/model/HistoryPager.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using chattest::kKnown;
using chattest::kMe;
using MessagePtr = std::shared_ptr<MessageModel>;
using Strings = std::vector<std::string>;

// Calls that pass no time share one timestamp, so the order the tests expect of those rows comes
// from their place in the page, not from their times.
MessagePtr record(const std::string& guid, const std::string& body, const std::string& from,
    const std::string& to, std::int64_t time = 1'700'000'000)
{
    auto m = MessageModel::create();
    m->guid = guid;
    m->msg = body;
    m->from = from;
    m->to = to;
    m->timeStamp = time;
    return m;
}

// Requests the test answers by hand.
struct HeldPages {
    // Both callbacks of one request are kept, so a test can answer it, fail it, or call either one
    // long after the pager has gone.
    struct Asked {
        std::shared_ptr<HistoryMessageRequestModel> request;
        JTIM_SDK_Manager::MessagesBlock success;
        JTIM_SDK_Manager::ErrorBlock fail;
    };
    std::vector<Asked> asked;

    // The returned function captures this object's address, so the HeldPages must outlive whatever
    // pager or screen uses it. It only records the request; the pager stays busy until the test
    // calls one of the stored callbacks.
    HistoryPager::Request source()
    {
        return [this](auto request, auto success, auto fail) {
            asked.push_back({ std::move(request), std::move(success), std::move(fail) });
        };
    }
};

Strings bodies(const std::vector<MessagePtr>& messages)
{
    Strings out;
    for (const auto& m : messages)
        out.push_back(m->msg);
    return out;
}

// keptOfPage ---------------------------------------------------------------------------------

struct FilterCase {
    // Becomes the last part of the gtest name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    const char* name;
    bool isGroup;
    // A function instead of a ready list, so the messages are built while the test runs.
    // keptOfPage rewrites from and to on group rows, and a fresh page keeps those changes inside
    // one case.
    std::vector<MessagePtr> (*page)();
    Strings kept;  // bodies, oldest first
    Strings froms;
    Strings tos;
};

class HistoryPageFilterTest : public testing::TestWithParam<FilterCase> { };

// The pages are written newest first while the expected lists are oldest first, so a pass also
// proves that keptOfPage turns the order round. For the one-to-one page, c, b, a has to come back
// as a, b, c.
TEST_P(HistoryPageFilterTest, KeepsTheRowsAsTheScreenShowsThem)
{
    const FilterCase& c = GetParam();
    auto kept = HistoryPager::keptOfPage(c.page(), c.isGroup, kMe);
    EXPECT_EQ(bodies(kept), c.kept);
    Strings froms, tos;
    for (const auto& m : kept) {
        froms.push_back(m->from);
        tos.push_back(m->to);
    }
    EXPECT_EQ(froms, c.froms);
    EXPECT_EQ(tos, c.tos);
}

// Row "a" is addressed to someone other than the signed-in user and is still expected back, with
// its addresses untouched: one-to-one pages are not filtered by recipient.
std::vector<MessagePtr> oneToOnePage()
{
    return { record("3", "c", kMe, kKnown), record("2", "b", kKnown, kMe),
        record("1", "a", kKnown, "someone") };
}

// In a group page each record comes from the room "2001" with an empty recipient, and sendUserName
// tells who wrote it. From that the side is set: "mine" ends up from kMe with an empty to,
// "theirs" stays from the room and gets kMe as to. The record with a hint and the null entry must
// both disappear.
std::vector<MessagePtr> groupPage()
{
    auto mine = record("4", "mine", "2001", "");
    mine->sendUserName = kMe;
    auto notice = record("3", "改名", "2001", "");
    notice->hint = "10003_1001 renamed";
    auto theirs = record("2", "theirs", "2001", "");
    theirs->sendUserName = kKnown;
    return { mine, notice, theirs, nullptr };
}

INSTANTIATE_TEST_SUITE_P(, HistoryPageFilterTest,
    testing::Values(FilterCase { "OneToOneStaysAsItCame", false, oneToOnePage, { "a", "b", "c" },
                        { kKnown, kKnown, kMe }, { "someone", kMe, kKnown } },
        FilterCase { "GroupDropsNoticesAndSetsSides", true, groupPage, { "theirs", "mine" },
            { "2001", kMe }, { kMe, "" } },
        FilterCase { "EmptyPage", true, [] { return std::vector<MessagePtr> {}; }, {}, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// The pager -----------------------------------------------------------------------------------

class HistoryPagerTest : public chattest::ChatTest {
protected:
    // The unread count, the index and the stored message are given values other than zero or empty
    // on purpose; otherwise WorksOnACopyWithoutMessages would pass even if the pager carried them
    // over. The source session is local to this call, so the pager has to live on its own copy.
    std::shared_ptr<HistoryPager> pager(bool group = false)
    {
        auto s = session(group ? "2001" : kKnown, group);
        s->buddyID = group ? "2001" : kKnown;
        s->unReadCount = 4;
        s->msgCurrentIndex = 7;
        s->messageArray = { record("9", "stored", kKnown, kMe) };
        return HistoryPager::create(*s, kMe, pages.source());
    }
    HeldPages pages;
};

TEST_F(HistoryPagerTest, WorksOnACopyWithoutMessages)
{
    auto p = pager();
    EXPECT_TRUE(p->messages().empty());
    EXPECT_TRUE(p->session()->messageArray.empty());
    EXPECT_EQ(p->session()->unReadCount, 0);
    EXPECT_EQ(p->session()->msgCurrentIndex, 0);
}

// Traces two pages: the first request has an empty begin and brings 12 and 11, so the second must
// begin at "11", the oldest row held. The page with 10 then goes in front, giving m10, m11, m12,
// and the callbacks report 2 and 1 added rows.
TEST_F(HistoryPagerTest, EachPageAsksBeforeTheOldestRowAndGoesInFront)
{
    for (bool group : { false, true }) {
        SCOPED_TRACE(group ? "group" : "one to one");
        // The one-to-one round leaves two requests behind; without clearing them, asked[0] in the
        // group round would be an old request whose pager is gone.
        pages.asked.clear();
        auto p = pager(group);
        std::vector<std::size_t> added;
        auto done = [&](const HistoryPager::Outcome& o) { added.push_back(o.added); };

        ASSERT_TRUE(p->loadHistory(done));
        ASSERT_EQ(pages.asked.size(), 1u);
        auto first = pages.asked[0].request;
        EXPECT_EQ(first->begin, "");
        EXPECT_EQ(first->end, "");
        EXPECT_FALSE(first->includebegin);
        EXPECT_EQ(first->limit, 20);
        EXPECT_TRUE(first->direction);
        EXPECT_EQ(first->isRequestGroupMessages(), group);
        pages.asked[0].success(
            { record("12", "m12", kKnown, kMe), record("11", "m11", kMe, kKnown) });

        ASSERT_TRUE(p->loadHistory(done));
        ASSERT_EQ(pages.asked.size(), 2u);
        EXPECT_EQ(pages.asked[1].request->begin, "11");
        // With begin excluded, row 11 is not asked for again and so is not listed twice.
        EXPECT_FALSE(pages.asked[1].request->includebegin);
        pages.asked[1].success({ record("10", "m10", kKnown, kMe) });

        EXPECT_EQ(bodies(p->messages()), (Strings { "m10", "m11", "m12" }));
        // The pager's session copy mirrors the loaded rows, so code that reads either list sees
        // the same conversation.
        EXPECT_EQ(bodies(p->session()->messageArray), bodies(p->messages()));
        EXPECT_EQ(added, (std::vector<std::size_t> { 2, 1 }));
    }
}

// A second load while one is pending returns false, sends nothing and drops its callback, which is
// why one failure raises calls to 1 and not 2. The failure also ends the pending state, so the
// next load is accepted.
TEST_F(HistoryPagerTest, OnePageAtATime)
{
    auto p = pager();
    int calls = 0;
    ASSERT_TRUE(p->loadHistory([&](const HistoryPager::Outcome&) { ++calls; }));
    EXPECT_FALSE(p->loadHistory([&](const HistoryPager::Outcome&) { ++calls; }));
    EXPECT_EQ(pages.asked.size(), 1u);
    pages.asked[0].fail(NRIMError(19));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(p->loadHistory([&](const HistoryPager::Outcome&) { ++calls; }));
    EXPECT_EQ(pages.asked.size(), 2u);
}

// One row is loaded first so that there is something to lose. The optional shows that the callback
// really ran before its fields are read, and the error's code 21 must reach the outcome unchanged.
TEST_F(HistoryPagerTest, AFailedPageChangesNothing)
{
    auto p = pager();
    ASSERT_TRUE(p->loadHistory(nullptr));
    pages.asked[0].success({ record("5", "m5", kKnown, kMe) });
    std::optional<HistoryPager::Outcome> outcome;
    ASSERT_TRUE(p->loadHistory([&](const HistoryPager::Outcome& o) { outcome = o; }));
    pages.asked[1].fail(NRIMError(21));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->code, 21);
    EXPECT_EQ(bodies(p->messages()), Strings { "m5" });
}

TEST_F(HistoryPagerTest, AnAnswerAfterThePagerWentIsDropped)
{
    auto p = pager();
    int calls = 0;
    ASSERT_TRUE(p->loadHistory([&](const HistoryPager::Outcome&) { ++calls; }));
    // Copied out before the pager goes, so that both callbacks can still be called afterwards. If
    // they held the pager alive, or ran the caller's block without checking for it, calls would no
    // longer be 0.
    auto asked = pages.asked[0];
    p.reset();
    asked.success({ record("5", "m5", kKnown, kMe) });
    asked.fail(NRIMError(19));
    EXPECT_EQ(calls, 0);
}

// After loading, the rows are first, second, third at 0, 1 and 2, with first and second sharing an
// id. A search by id alone would stop at 0, so the expected 1 shows that the same object is looked
// for before the id. The returned number is the row's index before removal, which a table needs to
// delete the right line.
TEST_F(HistoryPagerTest, RemovingTakesTheRowItselfEvenWhenIdsRepeat)
{
    auto p = pager();
    ASSERT_TRUE(p->loadHistory(nullptr));
    // Pages may list two entries under one id (a resent stanza with a new guid).
    auto first = record("1", "first", kKnown, kMe);
    auto second = record("2", "second", kKnown, kMe);
    auto third = record("3", "third", kKnown, kMe);
    second->messageID = first->messageID;
    pages.asked[0].success({ third, second, first });

    EXPECT_EQ(p->remove(second), std::optional<std::size_t>(1));
    EXPECT_EQ(bodies(p->messages()), (Strings { "first", "third" }));
    // A stand-in copy of a row (what a bubble with a replaced text holds) finds it by id.
    auto copy = std::make_shared<MessageModel>(*third);
    EXPECT_EQ(p->remove(copy), std::optional<std::size_t>(1));
    EXPECT_EQ(bodies(p->messages()), Strings { "first" });
    // An unknown message and a null one both give nullopt and leave the rows as they are.
    EXPECT_EQ(p->remove(record("9", "stranger", kKnown, kMe)), std::nullopt);
    EXPECT_EQ(p->remove(nullptr), std::nullopt);
    EXPECT_EQ(bodies(p->session()->messageArray), Strings { "first" });
}

// The age is the difference between two day numbers, and only more than 30 counts as out of range.
// With now on day 20000, a row at the start of day 19970 gives 30 and stays in range, while one on
// day 19969 gives 31 and is out, even if it was sent a minute before midnight.
TEST_F(HistoryPagerTest, OutOfRangeAfterThirtyWholeDays)
{
    struct Case {
        const char* name;
        double now;
        std::int64_t oldest;
        bool out;
    };
    const double day = 86400;
    const double today = 20000 * day;  // midnight, days since 1970
    for (const Case& c : { Case { "ThirtyDays", today + 10, std::int64_t(today - 30 * day), false },
             Case { "ThirtyOneDays", today + 10, std::int64_t(today - 31 * day), true },
             // Whole days, not 24-hour spans: 30 days and a minute across midnights is 31.
             Case { "AcrossMidnight", today + 60, std::int64_t(today - 30 * day - 60), true },
             Case { "Newest", today, std::int64_t(today), false } }) {
        SCOPED_TRACE(c.name);
        pages.asked.clear();
        auto p = pager();
        // With no rows there is no oldest time to compare, and the answer must be false, or the
        // very first pull would count as past the limit.
        EXPECT_FALSE(p->isOutOfRange(c.now)) << "nothing loaded";
        ASSERT_TRUE(p->loadHistory(nullptr));
        pages.asked[0].success({ record("1", "old", kKnown, kMe, c.oldest) });
        EXPECT_EQ(p->isOutOfRange(c.now), c.out);
    }
}

// A plain name gives a path directly inside the folder named after the conversation. Names that
// are empty, begin with a dot or contain either kind of slash give no path at all.
TEST_F(HistoryPagerTest, ForwardingReadsOnlyPlainNamesInTheConversationFolder)
{
    auto p = pager();
    auto folder = p->fileInFolder("x.jpg");
    ASSERT_TRUE(folder);
    for (const char* bad : { "../x.jpg", "..", ".", "a/b.jpg", "a\\b.jpg", ".hidden", "" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(p->fileInFolder(bad));
    }
    EXPECT_EQ(folder->parent_path().filename(), kKnown);
}

// The screen over held pages -------------------------------------------------------------------

class HistoryScreenTest : public chattest::ChatTest {
protected:
    // When this returns, the screen is laid out and its first request waits unanswered in
    // pages.asked[0]; each test decides how that page arrives.
    void open(bool group = false)
    {
        auto s = session(group ? "2001" : kKnown, group);
        s->buddyID = s->sessionID;
        s->contacterID = group ? "" : "10003";
        screen = std::make_shared<JTHistoryChatVC>(*s, pages.source());
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->layoutIfNeeded();
        clock_->runUntilIdle();
    }
    // Builds a page newest first, with guids counting down from newest and times 70 seconds apart.
    // page(20, 20, t) runs from guid 20 at t + 1400 to guid 1 at t + 70, so page(0, 1, t) is one
    // older row at exactly t. Odd guids come from the other person, even ones from the signed-in
    // user.
    std::vector<MessagePtr> page(int newest, int count, std::int64_t time)
    {
        std::vector<MessagePtr> out;
        for (int g = newest; g > newest - count; --g)
            out.push_back(record(std::to_string(g), "m" + std::to_string(g), g % 2 ? kKnown : kMe,
                g % 2 ? kMe : kKnown, time + g * 70));
        return out;
    }
    HeldPages pages;
    std::shared_ptr<JTHistoryChatVC> screen;
};

TEST_F(HistoryScreenTest, OpeningLoadsTheFirstPageAndEndsTheAnimationWhenItComes)
{
    open();
    ASSERT_EQ(pages.asked.size(), 1u);
    EXPECT_TRUE(screen->refreshWidget()->isRefreshing());
    pages.asked[0].success(page(20, 20, 1'700'000'000));
    // Gives the header's closing animation time to finish, since the inset and offset checked
    // below reach 0 only once it has slid away.
    clock_->runFor(1);
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 20);
    EXPECT_EQ(screen->title(), JTHistoryChatVC::kTitle);
    EXPECT_EQ(screen->chatTableView()->contentInset.top, 0);
    EXPECT_EQ(screen->chatTableView()->contentOffset().y, 0) << "the header slid away";
}

TEST_F(HistoryScreenTest, PastThirtyDaysThePullEndsAtOnceAndThePageStillComes)
{
    // Set to 40 days after the base time of the rows, so the oldest loaded row is past the 30-day
    // limit when the second load starts.
    clock_->setNow(1'700'000'000 + 40 * 86400.0);
    open();
    pages.asked[0].success(page(20, 20, 1'700'000'000));
    clock_->runFor(1);

    screen->loadHistory();
    ASSERT_EQ(pages.asked.size(), 2u) << "the request is still sent";
    clock_->runUntilIdle();
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing()) << "ended before the page came";
    pages.asked[1].success(page(0, 1, 1'700'000'000));
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 21);
}

// The counterpart with rows five days old: the header keeps turning until the answer comes. An
// empty page has to end it too, or the user would be left with a spinner at the start of the
// history.
TEST_F(HistoryScreenTest, WithinThirtyDaysTheAnimationWaitsForThePage)
{
    clock_->setNow(1'700'000'000 + 5 * 86400.0);
    open();
    pages.asked[0].success(page(20, 20, 1'700'000'000));
    screen->loadHistory();
    clock_->runUntilIdle();
    EXPECT_TRUE(screen->refreshWidget()->isRefreshing());
    pages.asked[1].success({});
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 20);
}

// The early end hides the header while request two is still pending. The next pull is refused by
// the pager, so no callback will come for it, and the screen must end that animation itself.
TEST_F(HistoryScreenTest, APullWhileAPageIsOnItsWayAsksNothingMore)
{
    clock_->setNow(1'700'000'000 + 40 * 86400.0);
    open();
    pages.asked[0].success(page(20, 20, 1'700'000'000));
    screen->loadHistory();
    clock_->runUntilIdle();  // ended early: the user may pull again
    screen->loadHistory();
    clock_->runUntilIdle();
    EXPECT_EQ(pages.asked.size(), 2u);
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
}

TEST_F(HistoryScreenTest, AGatewayConversationTakesItsNameAsTitle)
{
    auto s = session("80716_1001");
    // Contact and name must be set before the screen is built, because it is constructed from this
    // session; open() is not used since it fills in another contact.
    s->contacterID = JTHistoryChatVC::kGatewayContact;
    s->sessionName = "短信助手";
    screen = std::make_shared<JTHistoryChatVC>(*s, pages.source());
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->layoutIfNeeded();
    EXPECT_EQ(screen->title(), "短信助手");
}

TEST_F(HistoryScreenTest, TheSheetOffersForwardAndCopyForTextsOnly)
{
    open();
    auto picture = record("3", "", kKnown, kMe);
    picture->fileType = MessageModel::kPicture;
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    picture->imageChatData->imageName = "p.jpg";
    auto letter = record("2", "{}", kKnown, kMe);
    letter->attribute = "jimao";
    pages.asked[0].success({ picture, letter, record("1", "hello", kKnown, kMe) });

    struct Case {
        std::size_t row;
        Strings buttons;  // empty: no sheet
    };
    // Rows oldest first: the text, the urgent letter, the picture.
    for (const Case& c : { Case { 0, { "转事儿", "转发", "拷贝", "取消" } }, Case { 1, {} },
             Case { 2, { "转事儿", "转发", "取消" } } }) {
        SCOPED_TRACE(c.row);
        auto m = screen->pager()->messages()[c.row];
        // Remembered because the screen keeps its last sheet: for the letter, "no sheet" means
        // that the pointer has not changed, not that it is null.
        auto before = screen->actionSheet();
        screen->showActionDelegate(m);
        auto sheet = screen->actionSheet();
        if (c.buttons.empty()) {
            EXPECT_EQ(sheet, before);
            continue;
        }
        ASSERT_NE(sheet, before);
        Strings titles;
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.buttons);
        // Closes the sheet through cancel, so no forward or copy is carried out and the next case
        // starts without an open sheet.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());
    }
}

// File type 99 matches no known kind, so the row falls back to a text cell with the upgrade text.
// The replacement may exist only in what the cell shows; the pager's message must keep "raw".
TEST_F(HistoryScreenTest, UnknownKindsShowTheUpgradeText)
{
    open();
    auto odd = record("1", "raw", kKnown, kMe);
    odd->fileType = 99;
    pages.asked[0].success({ odd });
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<JTChatMessageTextCell>(
        screen->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabelView()->emoticonText(), JTChatRules::kUpgradeText);
    EXPECT_EQ(screen->pager()->messages()[0]->msg, "raw") << "the row's own message stays";
}

}  // namespace
