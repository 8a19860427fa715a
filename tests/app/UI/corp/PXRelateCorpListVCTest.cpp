// Related corps: the edit mode's selection rules as a table on the model, downloads and
// deletions against the stand-in with what the store then holds, downloads that finish in
// reverse order, and a server or link that fails during a download.
#include "app/UI/corp/PXRelateCorpListVC.h"
#include "app/UI/corp/PXRealteCorpListSelectCell.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include "app/contacts/JTContactsDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corpuitest {
namespace {

// Runs the related-corps screen at two levels: a table of edit steps played directly on the model,
// then the real page, judged by its toasts, its drawn rows and what the contacts database holds
// afterwards. Section 0 lists downloaded corps and section 1 the others; a successful download
// moves a corp from 1 to 0 and a deletion moves it back. The page tests sign in to corp 1001 and
// sync first, because the store is read under that corp. Without a downloader passed in, downloads
// go to the test server; HeldDownloads replaces that where the test must decide when each one
// ends.
PXRelateCorpInfoModel corp(std::int64_t id, const std::string& name, std::int64_t count = 0)
{
    PXRelateCorpInfoModel c;
    c.id = id;
    c.name = name;
    c.corpMembersNum = count;
    return c;
}

using Model = PXRelateCorpListModel;

// A downloader that answers only when the test says so.
struct HeldDownloads {
    // The three vectors run in parallel: index i in each belongs to the i-th download asked for,
    // so successes[1] finishes the corp in ids[1].
    std::vector<std::string> ids;
    std::vector<std::function<void()>> successes;
    std::vector<JTFailureBlock> failures;
    Model::Downloader downloader()
    {
        // The lambda captures this, so the HeldDownloads object must outlive any page that may
        // still call it. Tests declare it before the page for that reason.
        return [this](const std::string&, const std::string& relate, std::function<void()> ok,
                   JTFailureBlock failed) {
            ids.push_back(relate);
            successes.push_back(std::move(ok));
            failures.push_back(std::move(failed));
        };
    }
};

TEST(PXRelateCorpListModelTest, SelectionFollowsTheEditRules)
{
    // Steps: "e" toggles edit mode, "a" is 全选, "0:1" taps row 1 of section 0.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        // The expected marks hold one entry per row of the section, in row order, after the last
        // step has run.
        std::vector<int> downloadedTypes;
        std::vector<int> otherTypes;
    };
    constexpr int U = Model::kUnselected;
    constexpr int S = Model::kSelected;
    // In TapsSurviveCancel the marks made on 0:0 and 1:0 are still there after leaving and
    // re-entering edit mode. In SelectAllAfterReentrySelectsAll, row 0:0 is unmarked after a
    // select-all, so the next "a" finds an incomplete selection and fills it instead of clearing
    // it.
    for (const Case& c : {
             Case { "NothingSelectedAtFirst", { "e" }, { U, U }, { U } },
             Case { "TapMarksOnlyItsRow", { "e", "0:1" }, { U, S }, { U } },
             Case { "SecondTapUnmarks", { "e", "0:1", "0:1" }, { U, U }, { U } },
             Case { "SelectAllMarksBothSections", { "e", "a" }, { S, S }, { S } },
             Case { "SelectAllTwiceLeavesNothing", { "e", "a", "a" }, { U, U }, { U } },
             Case { "TapsSurviveCancel", { "e", "0:0", "1:0", "e", "e" }, { S, U }, { S } },
             Case { "SelectAllAfterReentrySelectsAll", { "e", "a", "0:0", "e", "e", "a" }, { S, S },
                 { S } },
             Case { "TapOutsideEditDoesNothing", { "0:0", "e" }, { U, U }, { U } },
         }) {
        SCOPED_TRACE(c.name);
        // Selecting must never start a download, so the downloader fails the test when called. The
        // generic parameter pack lets it match the downloader signature without naming the
        // arguments.
        auto model = Model::create({ corp(1002, "蓝海"), corp(1003, "北方") },
            { corp(1004, "南方") }, [](auto&&...) { ADD_FAILURE() << "nothing is downloaded"; });
        // A tap step is cut by position: "0:1" gives section 0 from its first character and row 1
        // from everything after the colon. A section therefore has to be a single digit.
        for (const std::string& step : c.steps) {
            if (step == "e")
                model->toggleEdit();
            else if (step == "a")
                model->selectAll();
            else
                model->toggleSelection(std::stol(step.substr(0, 1)), std::stol(step.substr(2)));
        }
        EXPECT_EQ(model->selectTypes(Model::kDownloadedSection), c.downloadedTypes);
        EXPECT_EQ(model->selectTypes(Model::kOtherSection), c.otherTypes);
        // Select-all is on only when the last step was "a" and that step marked rows.
        // SelectAllTwiceLeavesNothing also ends in "a" but expects U in the other section, so the
        // flag must be false there.
        EXPECT_EQ(model->isSelectAll(), c.steps.back() == "a" && c.otherTypes[0] == S);
    }
}

class PXRelateCorpListVCTest : public CorpScreensTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because signing in and syncing build on it. A fatal failure
        // inside a helper only leaves that helper, so the macro is what stops the set-up here.
        CorpScreensTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
        ASSERT_NO_FATAL_FAILURE(syncContacts());
    }
    std::shared_ptr<PXRelateCorpListVC> openList(
        Model::Corps downloaded, Model::Corps others, Model::Downloader downloader = nullptr)
    {
        auto page = std::make_shared<PXRelateCorpListVC>(
            std::move(downloaded), std::move(others), std::move(downloader));
        open(page);
        return page;
    }
    // "name|detail" per row of a section, as drawn.
    std::vector<std::string> rows(PXRelateCorpListVC& page, long section)
    {
        // The rows are asked from the table itself, so they show what the page would draw and not
        // what the model holds. Two cell classes can appear; one of neither kind becomes "?",
        // which keeps the row count right and fails the comparison.
        std::vector<std::string> out;
        auto table = page.tableView();
        for (long r = 0; r < table->numberOfRowsInSection(section); ++r) {
            auto cell = table->cellForRowAtIndexPath({ section, r });
            if (auto browse = std::dynamic_pointer_cast<PXRelateCorpListCell>(cell))
                out.push_back(
                    browse->contentLabel()->text() + "|" + browse->contentDetailLabel()->text());
            else if (auto edit = std::dynamic_pointer_cast<PXRealteCorpListSelectCell>(cell))
                out.push_back(
                    edit->contentLabel()->text() + "|" + edit->contentDetailLabel()->text());
            else
                out.push_back("?");
        }
        return out;
    }
    void tapRow(PXRelateCorpListVC& page, ui::IndexPath path)
    {
        // A failed assertion here returns only from this helper, and the calling test carries on
        // to its own checks.
        auto cell = page.tableView()->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        settle();
    }
    std::string awaitToast()
    {
        // The result of the wait is ignored on purpose: if no toast comes, the text stays empty
        // and the caller's comparison fails.
        wait([] { return toast() != ""; });
        std::string shown = toast();
        // The text is copied before the clock moves, since the toast may be gone after 1.5 s.
        // Waiting twice for the same words, as the reverse-order test does, relies on the first
        // toast having left.
        clock->runFor(1.5);
        window->layoutIfNeeded();
        return shown;
    }
    // -1 when not stored, -2 when there is no store at all.
    [[nodiscard]] static std::int64_t storedCount(const std::string& relateCorp)
    {
        // The store is opened afresh on each call, so the answer comes from the database and not
        // from the page's lists. Zero is a real count, which is why the two absent cases are
        // negative.
        auto store = JTContactsDatabase::create();
        if (!store)
            return -2;
        for (const auto& c : store->getHadDownloadRelateCorpsWithCorpID("1001")) {
            if (std::to_string(c.id) == relateCorp)
                return c.corpMembersNum;
        }
        return -1;
    }
};

TEST_F(PXRelateCorpListVCTest, DownloadThenDeleteMovesTheCorpBetweenSections)
{
    // The corp comes with a member count of 3, yet its row must read as not downloaded: the count
    // is not shown in this section.
    auto page = openList({}, { corp(1002, "蓝海贸易有限公司", 3) });
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海贸易有限公司|未下载" });
    auto row = std::dynamic_pointer_cast<PXRelateCorpListCell>(
        page->tableView()->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->downloadBtn()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*row->downloadBtn()));
    EXPECT_EQ(awaitToast(), "下载成功");
    // One tap on the button sends exactly one request.
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/1002/contact"), 1);
    // The expected number is taken from the store, not from the 3 passed in, so the row text below
    // is checked against what was saved. Being above zero also rules out -1 and -2.
    const std::int64_t count = storedCount("1002");
    ASSERT_GT(count, 0);
    EXPECT_EQ(rows(*page, 0),
        std::vector<std::string> {
            "蓝海贸易有限公司|已下载联系人" + std::to_string(count) + "人" });
    EXPECT_TRUE(rows(*page, 1).empty());
    // The cell is fetched again because the corp now sits in section 0; the earlier pointer
    // belongs to its old row.
    auto downloadedRow = std::dynamic_pointer_cast<PXRelateCorpListCell>(
        page->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(downloadedRow);
    EXPECT_TRUE(downloadedRow->downloadBtn()->isHidden());

    // Delete it: no question asked, back to the end of "未下载".
    page->rightBtnPressed();
    settle();
    // The bar with the edit actions counts as shown when it has a superview, and the same test
    // below proves it was taken away.
    EXPECT_TRUE(page->bottomView()->superview());
    // In edit mode this tap marks the row, which gives the delete button something to work on.
    tapRow(*page, { 0, 0 });
    page->btnClick(PXRelateCorpListVC::kDeleteTag);
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_EQ(awaitToast(), "删除成功");
    EXPECT_FALSE(page->model()->isEdit());
    EXPECT_FALSE(page->bottomView()->superview());
    EXPECT_TRUE(rows(*page, 0).empty());
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海贸易有限公司|未下载" });
    // The answer must be -1 and not -2: the corp's entry is gone while the store itself still
    // opens.
    EXPECT_EQ(storedCount("1002"), -1);
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // Removing the corp's entry is not enough; the contacts saved under it must go too.
    EXPECT_TRUE(store->getAllLocalContacterWithCorpID("1002").empty());
    // 张伟 is in both corps; his own corp's row stays.
    bool zhangInOwnCorp = false;
    for (const auto& c : store->getAllLocalContacterWithCorpID("1001"))
        zhangInOwnCorp = zhangInOwnCorp || c->contacterID == "10001";
    EXPECT_TRUE(zhangInOwnCorp);
}

TEST_F(PXRelateCorpListVCTest, DeletingWithNothingDownloadedSelectedSaysSoAndEndsEditing)
{
    auto page = openList({}, { corp(1002, "蓝海贸易有限公司") });
    page->rightBtnPressed();
    // No row was marked and the only corp is in section 1, so there is nothing to delete. Edit
    // mode still ends, and the list stays as it was.
    page->btnClick(PXRelateCorpListVC::kDeleteTag);
    EXPECT_EQ(awaitToast(), "企业没被下载");
    EXPECT_FALSE(page->model()->isEdit());
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海贸易有限公司|未下载" });
}

TEST_F(PXRelateCorpListVCTest, TappingACorpNotDownloadedWarns)
{
    auto page = openList({}, { corp(1002, "蓝海贸易有限公司") });
    tapRow(*page, { 1, 0 });
    EXPECT_EQ(awaitToast(), "您还未下载该企业数据！");
    // The warning must not turn into a download: no request for this corp's contacts may reach the
    // server.
    EXPECT_EQ(received("/1002/contact"), 0);
}

TEST_F(PXRelateCorpListVCTest, DownloadsFinishingInReverseOrderBothLand)
{
    HeldDownloads held;
    auto page = openList({}, { corp(1002, "蓝海"), corp(3003, "北方仓储") }, held.downloader());
    page->rightBtnPressed();
    page->btnClick(PXRelateCorpListVC::kSelectAllTag);
    page->btnClick(PXRelateCorpListVC::kDownloadTag);
    // Select-all marked both rows, and the downloads start in list order before either has ended.
    ASSERT_EQ(held.ids, (std::vector<std::string> { "1002", "3003" }));
    ASSERT_EQ(held.successes.size(), 2u);
    EXPECT_TRUE(page->model()->isEdit());  // a download never changes the mode

    // Finishing the second download first must move only corp 3003 and leave 1002 waiting in
    // section 1.
    held.successes[1]();
    EXPECT_EQ(awaitToast(), "下载成功");
    // The held downloader writes no contacts, so the row counts 0 people.
    EXPECT_EQ(rows(*page, 0), std::vector<std::string> { "北方仓储|已下载联系人0人" });
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海|未下载" });
    held.successes[0]();
    EXPECT_EQ(awaitToast(), "下载成功");
    EXPECT_EQ(page->model()->downloaded().size(), 2u);
    EXPECT_TRUE(page->model()->others().empty());
    // A count of 0 and not -1 shows the corp was recorded as downloaded even though no contact was
    // saved for it.
    EXPECT_EQ(storedCount("1002"), 0);
    EXPECT_EQ(storedCount("3003"), 0);
    // The selection marks shrink with the list, so no mark is left behind for a row that has moved
    // away.
    EXPECT_EQ(page->model()->selectTypes(PXRelateCorpListModel::kOtherSection).size(), 0u);
}

TEST_F(PXRelateCorpListVCTest, ACorpNoLongerListedStillRereadsTheStore)
{
    HeldDownloads held;
    auto page = openList({}, { corp(1002, "蓝海") }, held.downloader());
    // The id is in neither section, as when a list changes while a download runs. Success still
    // shows its toast, but no row may be invented or moved.
    page->downloadBtnClickWithCorpID("9999");
    ASSERT_EQ(held.successes.size(), 1u);
    held.successes[0]();
    EXPECT_EQ(awaitToast(), "下载成功");
    EXPECT_TRUE(rows(*page, 0).empty());
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海|未下载" });
}

TEST_F(PXRelateCorpListVCTest, AFailedDownloadChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(platformserver::PlatformServer&)> fault;
    };
    for (const Case& c : {
             Case { "Refused",
                 [](platformserver::PlatformServer& s) {
                     s.refuseNextRequests("GET", "corps/1001/1002/contact");
                 } },
             Case { "DamagedAnswer",
                 [](platformserver::PlatformServer& s) { s.damageContactAnswers(1); } },
         }) {
        SCOPED_TRACE(c.name);
        // The fault is set before the download so that it meets this request. Both cases share one
        // store, so the second also relies on the first having written nothing.
        c.fault(*server_);
        auto page = openList({}, { corp(1002, "蓝海贸易有限公司") });
        page->downloadBtnClickWithCorpID("1002");
        EXPECT_EQ(awaitToast(), "下载失败");
        EXPECT_TRUE(rows(*page, 0).empty());
        EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海贸易有限公司|未下载" });
        EXPECT_EQ(storedCount("1002"), -1);
        EXPECT_TRUE(JTContactsDatabase::create()->getAllLocalContacterWithCorpID("1002").empty());
    }
}

TEST_F(PXRelateCorpListVCTest, ALinkCutDuringTheDownloadWritesNothing)
{
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    // The current settings are copied and only the address changed, so the shared object stays as
    // it was and the app's requests now pass through the proxy.
    auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
    set->platformUrl = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/rizi_za/v1/";
    JTPlatformAPI::setPlatformUrl(set);
    // Every chunk waits, so the cut lands while the answer is on its way.
    proxy.setDelay(0.3);

    auto page = openList({}, { corp(1002, "蓝海贸易有限公司") });
    page->downloadBtnClickWithCorpID("1002");
    // Cutting only after the server has counted the request makes this a lost answer, not a
    // refused connection.
    ASSERT_TRUE(wait([&] { return received("GET /rizi_za/v1/corps/1001/1002/contact") > 0; }));
    proxy.cutAll();
    EXPECT_EQ(awaitToast(), "下载失败");
    EXPECT_EQ(rows(*page, 1), std::vector<std::string> { "蓝海贸易有限公司|未下载" });
    EXPECT_EQ(storedCount("1002"), -1);
    EXPECT_TRUE(JTContactsDatabase::create()->getAllLocalContacterWithCorpID("1002").empty());
    // The network has to go quiet before counting; otherwise a late retry could arrive after the
    // check and go unnoticed.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/1002/contact"), 1) << "not tried again";
    proxy.stop();
}

}  // namespace
}  // namespace corpuitest
