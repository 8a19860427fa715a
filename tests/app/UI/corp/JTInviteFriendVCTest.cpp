// Inviting from the phone book: the rules of a row as tables, then an address-book fixture read
// by the screen against the stand-in's corp (sections, keys, marks), an invitation redrawing
// one row, refused access, hostile names, and the download started on leaving.
#include "app/UI/corp/JTInviteFriendVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corpuitest {
namespace {

// cleanNumber drops what only separates digits: hyphens, brackets, tabs, line breaks, the no-break
// space (C2 A0) and the ideographic space (E3 80 80). A leading plus stays, so "+86 138 0000 0003"
// becomes "+8613800000003" and not the bare eleven digits; the two spellings count as different
// numbers.
TEST(JTInviteFriendModelTest, NumbersAreCleaned)
{
    struct Case {
        const char* raw;
        const char* clean;
    };
    for (const Case& c : {
             Case { "138-0000-0002", "13800000002" },
             Case { "(139) 1111 0001", "13911110001" },
             Case { "+86 138 0000 0003", "+8613800000003" },
             Case { " \t139\r\n1111\xC2\xA0"
                    "0003\xE3\x80\x80",
                 "13911110003" },
             Case { "", "" },
         }) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(JTInviteFriendModel::cleanNumber(c.raw), c.clean);
    }
}

// composeName puts the last name before the first with nothing between, for Latin names too:
// "ukasz" and "Ł" give "Łukasz". The section key is the first character of the phonetic form,
// upper-cased and without its accent; Ł and Ø have no Unicode decomposition, so stripping
// combining marks alone would not yield L and O. Initials are the last two characters, not bytes:
// "司马小明" gives "小明", "Tom" gives "om".
TEST(JTInviteFriendModelTest, NamesKeysAndInitials)
{
    struct Case {
        const char* first;
        const char* last;
        const char* name;
        const char* key;
        const char* initials;
    };
    for (const Case& c : {
             Case { "三", "张", "张三", "Z", "张三" },
             Case { "", "欧阳", "欧阳", "O", "欧阳" },
             Case { "小明", "司马", "司马小明", "S", "小明" },
             Case { "Tom", "", "Tom", "T", "om" },
             Case { "al", "", "al", "A", "al" },
             Case { "Émile", "", "Émile", "E", "le" },
             Case { "ukasz", "Ł", "Łukasz", "L", "sz" },
             Case { "rsted", "Ø", "Ørsted", "O", "ed" },
             Case { "7号", "", "7号", "7", "7号" },
             Case { "#同事", "", "#同事", "#", "同事" },
             Case { "", "", "", "", "" },
         }) {
        SCOPED_TRACE(c.name);
        device::Person p;
        p.firstName = c.first;
        p.lastName = c.last;
        const std::string name = JTInviteFriendModel::composeName(p);
        EXPECT_EQ(name, c.name);
        if (name.empty())
            continue;
        EXPECT_EQ(JTInviteFriendModel::sectionKey(JTInviteFriendModel::phoneticOf(name)), c.key);
        EXPECT_EQ(JTInviteFriendModel::initials(name), c.initials);
    }
    EXPECT_EQ(JTInviteFriendModel::sectionKey(""), JTInviteFriendModel::kNoPinyinKey);
    // A lone combining mark has nothing left once stripped: it stays the key.
    EXPECT_EQ(JTInviteFriendModel::sectionKey("\xCC\x81x"), "\xCC\x81");
    EXPECT_EQ(JTInviteFriendModel::portraitImageName("张三"),
        JTInviteFriendModel::portraitImageName("张三"));
}

// Signs in the administrator of corp 1001 and downloads its members before a screen opens, because
// rows are marked by whether their number belongs to a member. The address book is a file in the
// throw-away home, so tests may change it and its access status.
class JTInviteFriendVCTest : public CorpScreensTest {
protected:
    void SetUp() override
    {
        CorpScreensTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
        ASSERT_NO_FATAL_FAILURE(syncContacts());
        book = std::make_shared<device::AddressBook>(home_.path() / "book.vcf");
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        // Six people make six rows: one for 张三, three for 王五 with a row per number, one each for
        // Tom and 7号, and none for the nameless entry or for 李四.
        add("三", "张", { "138-0000-0002" });  // 李娜's number: already in the corp
        add("五", "王", { "(139) 1111 0001", "+86 13800000003", "139 1111 0003" });
        add("", "", { "13911110009" });  // nameless: skipped
        add("Tom", "", { "13911110004" });
        add("7号", "", { "13911110005" });
        add("四", "李", {});  // no number: no row
        // Login and contact sync have already sent requests; dropping them lets a test count only
        // what comes after.
        server_->clearRecordedRequests();
    }
    void add(const char* first, const char* last, std::vector<const char*> phones)
    {
        device::Person p;
        p.firstName = first;
        p.lastName = last;
        for (const char* n : phones)
            p.phones.push_back({ device::kPhoneMobileLabel, n });
        ASSERT_TRUE(book->addPerson(p));
    }
    std::shared_ptr<JTInviteFriendVC> openInvite()
    {
        auto page = std::make_shared<JTInviteFriendVC>(book);
        open(page);
        // The model may still be reading when open returns, so that is awaited first; settle then
        // moves the clock and lays the table out. A timeout is recorded as a failure, yet the page
        // is still returned.
        wait([&] { return page->model() && !page->model()->isReading(); });
        settle();
        return page;
    }
    // "key: name number mark" per row, as drawn.
    std::vector<std::string> rows(JTInviteFriendVC& page)
    {
        std::vector<std::string> out;
        auto table = page.friendTableView();
        const auto keys = page.model()->grouping().keys;
        for (long s = 0; s < table->numberOfSections(); ++s) {
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
                auto cell = std::dynamic_pointer_cast<JTInviteFriendCell>(
                    table->cellForRowAtIndexPath({ s, r }));
                // A missing cell or one of another type becomes "?", so it shows in the compared
                // list instead of ending the run on a null pointer.
                if (!cell) {
                    out.push_back("?");
                    continue;
                }
                out.push_back(keys[static_cast<std::size_t>(s)] + ": " + cell->titleLabel()->text()
                    + " " + cell->detailLabel()->text() + " " + cell->inviteBtn()->currentTitle()
                    + (cell->inviteBtn()->isEnabled() ? "" : " (off)"));
            }
        }
        return out;
    }

    std::shared_ptr<device::AddressBook> book;
};

// Digits sort before letters, whatever order the people were added in, and the three rows of 王五
// keep the order of the numbers in the book. The "138-0000-0002" of 张三 cleans to 13800000002, a
// member's number, so that row alone is marked and its button is off.
TEST_F(JTInviteFriendVCTest, TheBookBecomesRowsByInitialWithMembersMarked)
{
    auto page = openInvite();
    EXPECT_EQ(rows(*page),
        (std::vector<std::string> {
            "7: 7号 13911110005 添加",
            "T: Tom 13911110004 添加",
            "W: 王五 13911110001 添加",
            "W: 王五 +8613800000003 添加",  // matched only in the form written
            "W: 王五 13911110003 添加",
            "Z: 张三 13800000002 已添加 (off)",
        }));
    auto table = page->friendTableView();
    EXPECT_EQ(table->sectionIndexView() != nullptr, true);
    // The last row of a section draws no line.
    auto last
        = std::dynamic_pointer_cast<JTInviteFriendCell>(table->cellForRowAtIndexPath({ 2, 2 }));
    auto first
        = std::dynamic_pointer_cast<JTInviteFriendCell>(table->cellForRowAtIndexPath({ 2, 0 }));
    ASSERT_TRUE(last && first);
    EXPECT_TRUE(last->bottomLine()->isHidden());
    EXPECT_FALSE(first->bottomLine()->isHidden());
    EXPECT_FALSE(first->inviteBtn()->isHidden());
    EXPECT_EQ(first->nameLabel()->text(), "王五");
}

TEST_F(JTInviteFriendVCTest, InvitingRedrawsOnlyThatRow)
{
    auto page = openInvite();
    auto table = page->friendTableView();
    // The neighbour's cell is kept to compare by pointer at the end: reloading the whole table
    // could hand out another cell for it.
    auto neighbour = table->cellForRowAtIndexPath({ 2, 1 });
    auto row
        = std::dynamic_pointer_cast<JTInviteFriendCell>(table->cellForRowAtIndexPath({ 2, 0 }));
    ASSERT_TRUE(row && neighbour);
    ASSERT_TRUE(ui::drive::tap(*row->inviteBtn()));
    // The toast is read before settle moves the clock, since it lasts only a second of it.
    wait([] { return toast() != ""; });
    EXPECT_EQ(toast(), "邀请成功");
    settle();
    auto posts = requests("POST /rizi_za/v1/corps/1001/users");
    ASSERT_EQ(posts.size(), 1u);
    bool invited = false;
    for (const auto& [k, v] : posts[0].formFields)
        invited = invited || (k == "action" && v == "invite");
    EXPECT_TRUE(invited);
    auto redrawn
        = std::dynamic_pointer_cast<JTInviteFriendCell>(table->cellForRowAtIndexPath({ 2, 0 }));
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->inviteBtn()->currentTitle(), "已添加");
    EXPECT_FALSE(redrawn->inviteBtn()->isEnabled());
    EXPECT_EQ(table->cellForRowAtIndexPath({ 2, 1 }), neighbour);
    // The invited number is a member of the corp on the server now.
    EXPECT_EQ(other(kZhangPhone, kZhangPassword)
                  .get("corps/1001/users?user_state=1")
                  .body.find("13911110001")
            != std::string::npos,
        true);
}

TEST_F(JTInviteFriendVCTest, AFailedInvitationLeavesTheRow)
{
    auto page = openInvite();
    // Refuses the coming invitation; { 1, 0 } is Tom, the only row under T.
    server_->refuseNextRequests("POST", "corps/1001/users");
    auto row = std::dynamic_pointer_cast<JTInviteFriendCell>(
        page->friendTableView()->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row->inviteBtn()));
    // A failure shows no toast to wait for. The request reaching the server is awaited first, then
    // the handling of its answer; a repeated request would by then show as a count of 2.
    ASSERT_TRUE(wait([&] { return received("POST /rizi_za/v1/corps/1001/users") > 0; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("POST /rizi_za/v1/corps/1001/users"), 1);
    settle();
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(row->inviteBtn()->currentTitle(), "添加");
    // The record behind the cell must stay unmarked as well as the drawn title, or a later redraw
    // could show the number as added.
    EXPECT_FALSE(row->row()->isAppended);
}

TEST_F(JTInviteFriendVCTest, DeniedAccessExplainsAndCloses)
{
    for (auto status :
        { device::AuthorizationStatus::Denied, device::AuthorizationStatus::Restricted }) {
        SCOPED_TRACE(static_cast<int>(status));
        book->setAuthorizationStatus(status);
        // Each round gets a new stack with a plain root, so the screen has something to go back to
        // and a single remaining controller proves that it closed.
        open(std::make_shared<ui::ViewController>());
        nav->pushViewController(std::make_shared<JTInviteFriendVC>(book), false);
        settle();
        ASSERT_EQ(alertTitle(), "提示");
        EXPECT_EQ(ui::AlertView::current()->message(), JTInviteFriendVC::kNoAccessMessage);
        ui::AlertView::current()->dismissWithClickedButtonIndex(0);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

TEST_F(JTInviteFriendVCTest, RefusedAtThePromptReadsAsAnEmptyBook)
{
    book->setAuthorizationStatus(device::AuthorizationStatus::NotDetermined);
    // The prompt is answered with no. Unlike the Denied status above, this leads to the toast of
    // an empty book, with no table in the view. openInvite is not used because its settle would
    // run the clock on before the toast is read.
    book->setAccessAnswer(false);
    auto page = std::make_shared<JTInviteFriendVC>(book);
    open(page);
    // The toast lasts a second of the clock: awaited without moving it.
    wait([] { return toast() != ""; });
    EXPECT_EQ(toast(), JTInviteFriendVC::kEmptyToast);
    EXPECT_FALSE(page->friendTableView()->superview());
}

TEST_F(JTInviteFriendVCTest, HostileNamesShowAsText)
{
    // Markup, a right-to-left override (U+202E) and a name of 1000 letters must reach the labels
    // unchanged. The search is by substring because rows puts key and number around the name.
    const std::string markup = "<b>老板</b><script>x</script>";
    const std::string rtl = "\u202E"
                            "evil";
    const std::string longName(1000, 'A');
    add(markup.c_str(), "", { "13911110006" });
    add(rtl.c_str(), "", { "13911110007" });
    add(longName.c_str(), "", { "13911110008" });
    auto page = openInvite();
    auto all = rows(*page);
    auto has = [&](const std::string& name) {
        for (const auto& r : all) {
            if (r.find(name) != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(markup));
    EXPECT_TRUE(has(rtl));
    EXPECT_TRUE(has(longName));
    window->layoutIfNeeded();
}

TEST_F(JTInviteFriendVCTest, LeavingStartsOneDownloadOfTheCorp)
{
    open(std::make_shared<ui::ViewController>());
    auto page = std::make_shared<JTInviteFriendVC>(book);
    nav->pushViewController(page, false);
    settle();
    wait([&] { return page->model() && !page->model()->isReading(); });
    // Cleared once reading has ended and just before the pop, so the download counted below comes
    // from leaving and not from opening.
    server_->clearRecordedRequests();
    nav->popViewController(false);
    ASSERT_TRUE(wait([&] { return received("GET /rizi_za/v1/corps/1001/contact") > 0; }));
    // Stopping at the first request would miss a second one sent right behind it, so the count is
    // read only after the network has settled.
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/contact"), 1);
}

}  // namespace
}  // namespace corpuitest
