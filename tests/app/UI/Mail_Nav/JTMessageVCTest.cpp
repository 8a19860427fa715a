// The viewer without a server and without a display: headers, sheets, links, attachments and
// the page texts it hands to the web view, built off the main thread (a build that must still be
// in flight is held at a gate on the pool). The engine's side (flags on the server, deletes,
// bodies) is checked against Dovecot in the scenario tests.
#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "app/UI/Mail_Nav/JTMailContactVC.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "app/UI/Mail_Nav/model/MailPageBuilder.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/common/JTWebViewController.h"
#include "platform/device/FileOpener.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/UI/Mail_Nav/PageBuildGate.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the one mail most tests open, so their expected texts come from its values: the names in
// the headers, uid 42 in the deletion's notification, two attachments in the list. With `flags`
// left at 0 the mail is unread and unstarred. Change a value here and the assertions that quote it
// have to change too.
mail::ImapMessage sampleMessage(int flags = 0)
{
    mail::ImapMessage message;
    message.uid = 42;
    message.uidValidity = 7;
    message.flags = flags;
    message.size = 4000;
    message.header.subject = "季度报告";
    message.header.date = 1798729500;
    message.header.from = mail::Address { "Alice", "alice@orbalt.test" };
    // The first recipient has the address `open()` signs the viewer in with and no name of its
    // own; the headers show that entry as 我. Carol is the contrast: another address, shown by her
    // name.
    message.header.to = { { "", "bob@orbalt.test" }, { "Carol", "carol@orbalt.test" } };
    message.header.cc = { { "Dave", "dave@orbalt.test" } };
    message.mainPart.kind = mail::PartKind::Multipart;
    mail::Part html;
    html.partID = html.uniqueID = "1";
    html.mimeType = "text/html";
    mail::Part pdf;
    pdf.partID = pdf.uniqueID = "2";
    pdf.mimeType = "application/pdf";
    pdf.filename = "report.pdf";
    pdf.isAttachment = true;
    // 1024 × 1024 bytes, which the attachment list has to show as exactly "1.0MB".
    pdf.size = 1048576;
    mail::Part wav;
    wav.partID = wav.uniqueID = "3";
    wav.mimeType = "audio/wav";
    wav.filename = "voice.wav";
    wav.isAttachment = true;
    wav.size = 2048;
    // The HTML part is the body and stays out of the attachment list; the two parts after it fill
    // rows 0 and 1 in this order.
    message.mainPart.children = { html, pdf, wav };
    return message;
}

class JTMessageVCTest : public ui::testing::UiTest {
protected:
    // Takes the display variables away before the base fixture and any web view are set up, so
    // that each viewer here falls back to its placeholder, also on a developer's desktop.
    void SetUp() override
    {
        // The engine is not started here: its placeholder stands for the page.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                // Name and value are copied into strings before `unsetenv`, since the pointer from
                // `getenv` need not stay valid after it. A variable that was not set is not
                // recorded and so stays unset afterwards.
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        // Pins the network to WiFi whatever the machine has; without a network, marking and
        // deleting end in an alert and never show their sheets.
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
    }
    // Takes things down from the outside in: the screens and the window go first, then the main
    // loop is drained so that work they left queued runs while the base fixture still stands. The
    // display variables come back last, when no view of the test is left to see them.
    void TearDown() override
    {
        foundation::Reachability::setStatusOverride(std::nullopt);
        navigation.reset();
        window.reset();
        foundation::RunLoop::main().drain();
        UiTest::TearDown();
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::shared_ptr<JTMessageVC> open(mail::ImapMessage message = sampleMessage())
    {
        auto viewer = std::make_shared<JTMessageVC>("bob@orbalt.test", "INBOX", std::move(message));
        viewer->pictureFolder = home.path() / "pictures";
        navigation->pushViewController(viewer, false);
        settle();
        return viewer;
    }
    // Lets the queues' work (a page's build) and the main queue's answers finish, then the
    // clock's second.
    void settle()
    {
        // A bound that runs out is recorded as a failure, but the steps below still run, so the
        // test goes on and can fail again further down.
        EXPECT_TRUE(clock->runUntilIdle(kIdleSeconds));
        clock->runFor(1);
        // Drained after the clock's second, to run what that second put on the main loop; the
        // layout comes last, so frames read by a test reflect all of it.
        foundation::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
    // Waits, the main loop turning, until `n` builds held at `gate` have begun on the pool.
    [[nodiscard]] static bool begun(const mailuitest::PageBuildGate& gate, int n)
    {
        // False means that 30 s passed with fewer than `n` builds begun. Callers must assert on
        // it: going on without a begun build would quietly turn a "held mid-build" case into the
        // "same turn" one.
        return foundation::RunLoop::main().runUntil([&] { return gate.begun() >= n; }, 30);
    }

    // A bound on the pool's work only a hang reaches (a 2 MB page takes well under a second).
    static constexpr double kIdleSeconds = 120;
    // Chooses the entry titled `title` of the sheet shown now.
    void choose(JTMessageVC& viewer, const std::string& title)
    {
        // The assertions in this helper return from the helper alone; the calling test carries on
        // with the failure recorded. The local pointer also keeps the sheet alive while it is
        // being dismissed.
        auto sheet = viewer.shownSheet();
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                // Dismissing by index stands for the user's tap. It is settled before returning,
                // so what the choice sets off, such as a notification or a pop, has happened when
                // the caller looks.
                sheet->dismissWithClickedButtonIndex(i);
                settle();
                return;
            }
        }
        FAIL() << "no entry " << title;
    }
    // Lists the titles in button order, the cancel entry included, so a test compares the whole
    // sheet and notices an extra, missing or moved entry.
    static std::vector<std::string> entries(const JTGlobalActionSheet& sheet)
    {
        std::vector<std::string> titles;
        for (long i = 0; i < sheet.numberOfButtons(); ++i)
            titles.push_back(sheet.buttonTitleAtIndex(i));
        return titles;
    }

    std::vector<std::pair<std::string, std::string>> saved;
    // Declared before the screens and so destroyed after them, as members go in reverse order.
    testsupport::TempHome home;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(JTMessageVCTest, OpensWithTheShortHeaderAndTheToolbar)
{
    auto viewer = open();
    EXPECT_EQ(viewer->title(), "邮件");
    EXPECT_EQ(viewer->markButton()->titleForState(ui::ControlState::Normal), "标记");
    EXPECT_EQ(viewer->deleteButton()->titleForState(ui::ControlState::Normal), "删除");
    EXPECT_EQ(viewer->replyButton()->titleForState(ui::ControlState::Normal), "回复/转发");
    // 250 + 125 = 375: the button ends at the same width the pinch test gives its page.
    EXPECT_EQ(viewer->replyButton()->frame(), (ui::Rect { 250, 6, 125, 36 }));
    EXPECT_EQ(viewer->messageWebView()->headerView(), viewer->shortHeader());
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), "季度报告");
    // The spaces after 我 and Carol belong to the text the viewer makes; the comparison is exact.
    EXPECT_EQ(viewer->shortHeader()->summaryLabel()->text(), "Alice 发至 我 、Carol ");
    // Nobody is signed in, so there is no engine to ask for the body: the header stays
    // readable, the failure and 点击重试 under it.
    EXPECT_FALSE(viewer->activityIndicator()->isAnimating());
    EXPECT_FALSE(viewer->messageWebView()->isHidden());
    EXPECT_TRUE(viewer->isBodyFailed());
    EXPECT_EQ(viewer->messageWebView()->footerView(), viewer->failureView());
    EXPECT_EQ(viewer->retryButton()->titleForState(ui::ControlState::Normal), "点击重试");
}

TEST_F(JTMessageVCTest, MoreAndHideSwitchTheHeaderForms)
{
    auto viewer = open();
    // Three taps take the header from short to long, back to short and to long again, so a switch
    // that works only once would fail at the third.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto shown = viewer->messageWebView()->headerView();
        // The header is fetched anew each round because each form has its own toggle button. The
        // cast is unchecked: it holds only while the header view is one of the viewer's two forms.
        auto header = std::static_pointer_cast<JTMessageHeaderView>(shown);
        EXPECT_EQ(header->toggleButton()->titleForState(ui::ControlState::Normal),
            i % 2 == 0 ? " 更多" : "隐藏");
        header->toggleButton()->sendActions(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(viewer->messageWebView()->headerView(),
            i % 2 == 0 ? viewer->longHeader() : viewer->shortHeader());
    }
}

TEST_F(JTMessageVCTest, LongHeaderTokensOpenTheContactPage)
{
    auto viewer = open();
    // The long form is read here without 更多 being tapped: its rows and tokens can be had while the
    // short form is the one shown.
    const auto& header = *viewer->longHeader();
    std::vector<std::string> labels;
    for (const auto& label : header.rowLabels())
        labels.push_back(label->text());
    EXPECT_EQ(
        labels, (std::vector<std::string> { "发件人:", "收件人:", "抄    送:", "时    间:" }));
    std::vector<long> tags;
    std::vector<std::string> titles;
    for (const auto& token : header.tokens()) {
        tags.push_back(token->tag());
        titles.push_back(token->titleForState(ui::ControlState::Normal));
    }
    // The tags follow row × 256 + place in the row: the sender is 1 × 256 = 256, bob 2 × 256 =
    // 512, Carol 512 + 1 = 513, and Dave in the copies' row 3 × 256 = 768.
    EXPECT_EQ(tags, (std::vector<long> { 256, 512, 513, 768 }));
    EXPECT_EQ(titles, (std::vector<std::string> { "Alice", "我", "Carol", "Dave" }));

    // Index 2 is Carol, tag 513, the second name in her row; a lookup that ignored the place in
    // the row would open the wrong contact.
    header.tokens()[2]->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto contact = std::dynamic_pointer_cast<JTMailContactVC>(navigation->topViewController());
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->title(), "联系人");
    EXPECT_EQ(contact->nameLabel()->text(), "Carol");
    EXPECT_EQ(contact->mailboxLabel()->text(), "carol@orbalt.test");
}

TEST_F(JTMessageVCTest, WithoutCopiesThereIsNoCopyRowAndAnEmptySubjectReadsNoSubject)
{
    // The mail is changed before `open()`, since the viewer is given it at construction. Without
    // copies the whole row goes, label included, and both header forms use the same words for an
    // empty subject.
    auto message = sampleMessage();
    message.header.cc.clear();
    message.header.subject.clear();
    auto viewer = open(message);
    std::vector<std::string> labels;
    for (const auto& label : viewer->longHeader()->rowLabels())
        labels.push_back(label->text());
    EXPECT_EQ(labels, (std::vector<std::string> { "发件人:", "收件人:", "时    间:" }));
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), "无主题");
    EXPECT_EQ(viewer->longHeader()->subjectLabel()->text(), "无主题");
}

TEST_F(JTMessageVCTest, ThePageIsHandedOverOnceWithItsViewport)
{
    auto viewer = open();
    const std::string body = "<p onclick=\"x()\">Hi</p><img src=\"cid:logo@x\">";
    viewer->loadHtmlBody(body);
    // Still the turn that called `loadHtmlBody`: the build has only been queued, so a page found
    // here would have been made on the main thread.
    EXPECT_TRUE(viewer->loadedPages().empty());
    // Waits for the build without the extra second and the layout `settle()` adds; the page has
    // then been handed over but does not count as loaded yet.
    ASSERT_TRUE(clock->runUntilIdle(kIdleSeconds));
    ASSERT_EQ(viewer->loadedPages().size(), 1u);
    // The expected page comes from the same two functions the viewer relies on, so equality alone
    // would not notice a fault they share. The searches below therefore look at the text itself:
    // no `onclick` left, a viewport present.
    const std::string page = mailbody::secondPass(mailbody::buildPage(body).html);
    EXPECT_EQ(viewer->loadedPages()[0], page);
    EXPECT_EQ(page.find("onclick"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
    EXPECT_FALSE(viewer->isLoadingFinished());

    // Loaded, the page is measured; it is not handed over again.
    viewer->didFinishLoad(*viewer->messageWebView()->webView());
    EXPECT_EQ(viewer->loadedPages().size(), 1u);
    EXPECT_TRUE(viewer->isLoadingFinished());
}

// Gives the HTML the mail engine makes of a plain text body, by parsing a minimal message; the
// blank line ends its header. `text` has to be UTF-8, as that header declares. A failed parse
// gives an empty string.
std::string textRendering(const std::string& text)
{
    auto parsed
        = mail::MessageParser::parse("Content-Type: text/plain; charset=utf-8\r\n\r\n" + text);
    return parsed.ok() ? parsed.value().htmlBodyRendering() : std::string();
}

// A log sent by mail, `lines` lines long, with markup-like text in it.
std::string logText(int lines)
{
    // The line's number stands in it twice, so no two lines are alike and a lost or repeated one
    // changes the page. From number 10,000 on a line is 104 bytes long: 20,000 lines come to about
    // 2 MB, 2,000 to about 0.2 MB.
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "2026-12-18 04:05:10 worker[" + std::to_string(i) + "] <job id=\""
            + std::to_string(i) + "\"> & done; the quick brown fox jumps over the lazy dog\r\n";
    return text;
}

// The page the viewer always loaded for `body`.
std::string pageOf(const std::string& body)
{
    // Runs both steps in the calling thread, without the pool, so the reference does not depend on
    // how the viewer schedules its work.
    return mailbody::secondPass(mailbody::buildPage(body).html);
}

// The pages handed over are exactly `expected`; on a difference it says where, not megabytes.
testing::AssertionResult handedOver(
    const std::vector<std::string>& pages, const std::vector<std::string>& expected)
{
    // Counts are compared first, which lets the loop use one index for both lists. An empty
    // `expected` asserts that nothing was handed over at all.
    if (pages.size() != expected.size())
        return testing::AssertionFailure()
            << pages.size() << " pages handed over, " << expected.size() << " expected";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i] == expected[i])
            continue;
        // Finds the first byte that differs: "abc" against "abd" gives 2 and reports "c" for "d".
        // If one page is the beginning of the other, `at` stops at the shorter one's length, where
        // `substr` is still valid and gives an empty string.
        std::size_t at = 0;
        while (at < pages[i].size() && at < expected[i].size() && pages[i][at] == expected[i][at])
            ++at;
        return testing::AssertionFailure()
            << "page " << i << " (" << pages[i].size() << " bytes, " << expected[i].size()
            << " expected) differs at " << at << ": \"" << pages[i].substr(at, 60) << "\" for \""
            << expected[i].substr(at, 60) << "\"";
    }
    return testing::AssertionSuccess();
}

// Every shape of body: the turn that hands it over returns at once with nothing loaded and the
// header and the screen as they were; the page comes later, from the pool, once, and is the page
// the viewer always loaded.
TEST_F(JTMessageVCTest, EveryShapeOfBodyGetsItsSamePageBuiltOffTheMainThread)
{
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases = {
        { "html with pictures, a quote and an event handler",
            "<p onclick=\"x()\">Hi <b>Bob</b></p><blockquote>earlier</blockquote>"
            "<img src=\"cid:logo@x\"><img src=\"x-mailcore-image:1.2\">" },
        { "hostile",
            "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://e.test\">"
            "<script>document.title='x'</script></head><body onload=\"y()\">"
            "<iframe src=\"http://e.test\"></iframe><a href=\"javascript:z()\">a</a>"
            "<img src=\"http://e.test/p.png\" alt=\"remote\"></body></html>" },
        { "plain text as the engine renders it", textRendering(logText(200)) },
        { "chinese", "<div>季度报告：请查收附件。</div><p>李娜</p>" },
        { "empty", "" },
        { "a 2 MB log", textRendering(logText(20'000)) },
    };
    // One viewer takes all the bodies in turn, and its list of loaded pages only grows. `expected`
    // grows with it, so each case also proves that the earlier pages were not loaded again.
    auto viewer = open();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Noted before the call: the claim is that handing over a body leaves the spinner as it
        // was, on or off.
        const bool spinning = viewer->activityIndicator()->isAnimating();
        viewer->loadHtmlBody(c.body);
        EXPECT_TRUE(handedOver(viewer->loadedPages(), expected));
        EXPECT_TRUE(viewer->isBuildingPage());
        // From the second case on, an earlier body was showing a moment ago; a new one has to take
        // that state back at once, though its own page is not there yet.
        EXPECT_FALSE(viewer->isBodyShown());
        EXPECT_EQ(viewer->activityIndicator()->isAnimating(), spinning);
        EXPECT_TRUE(ui::drive::isShown(*viewer->shortHeader()));
        ASSERT_TRUE(viewer->htmlBody());
        // Compared inside `EXPECT_TRUE` so that a mismatch does not print two bodies of up to 2
        // MB, as `EXPECT_EQ` would.
        EXPECT_TRUE(*viewer->htmlBody() == c.body);

        settle();
        // Added only after the checks above, which needed the list without this body's page.
        expected.push_back(pageOf(c.body));
        EXPECT_TRUE(handedOver(viewer->loadedPages(), expected));
        EXPECT_FALSE(viewer->isBuildingPage());
        EXPECT_TRUE(viewer->isBodyShown());
    }
}

// A second body while the first one's page builds (in the same turn, or with the first's work
// held mid-build): only the second's page reaches the web view, and held work hears the stop.
TEST_F(JTMessageVCTest, ASecondBodyWhileTheFirstBuildsShowsOnlyTheSecond)
{
    // The first body is about 2 MB and the second a single short line, so the second's page can
    // well be ready first; a late first page that was not dropped would then replace it.
    const std::string first = textRendering(logText(20'000));
    const std::string second = "<p>the second mail</p>";
    for (const bool held : { false, true }) {
        SCOPED_TRACE(held ? "the first held mid-build" : "in the same turn");
        // Made anew in each pass, so its counts start at zero, and declared before the viewer, so
        // it outlives it.
        mailuitest::PageBuildGate gate;
        auto viewer = open();
        if (held)
            viewer->pageBuild = gate.build();
        viewer->loadHtmlBody(first);
        if (held)
            ASSERT_TRUE(begun(gate, 1));
        // The second body must build freely. The builder is swapped only after the held build has
        // begun, so the first one is certain to have gone through the gate.
        viewer->pageBuild = MailPageBuilder::viewerPage;
        viewer->loadHtmlBody(second);
        // Opened only now, with the second body already given: opened earlier, the first build
        // could finish in the normal way and nothing would be superseded. In the same-turn pass
        // nothing waits here.
        gate.open();
        settle();
        EXPECT_TRUE(handedOver(viewer->loadedPages(), { pageOf(second) }));
        // Only the held pass sends a build through the gate, so one stop is expected there and
        // none in the other.
        EXPECT_EQ(gate.stopped(), held ? 1 : 0);
        ASSERT_TRUE(viewer->htmlBody());
        EXPECT_EQ(*viewer->htmlBody(), second);
        EXPECT_TRUE(viewer->isBodyShown());
        navigation->popViewController(false);
        settle();
    }
}

// Popped while its page builds (in the same turn, or with the work held mid-build), whether
// someone still holds the screen or it is let go: no page reaches a web view, held work hears
// the stop, and a screen let go is not kept alive by its build. A screen held and pushed again
// builds its page anew and shows it.
TEST_F(JTMessageVCTest, AViewerPoppedWhileItsPageBuildsAppliesNothing)
{
    const std::string body = textRendering(logText(2'000));
    for (const bool held : { false, true }) {
        // With the loop above this makes four passes. Kept and let go differ in what may remain: a
        // kept viewer must still be usable, one let go must be gone.
        for (const bool kept : { true, false }) {
            SCOPED_TRACE(std::string(held ? "held mid-build, " : "in the same turn, ")
                + (kept ? "kept" : "let go"));
            mailuitest::PageBuildGate gate;
            auto viewer = open();
            if (held)
                viewer->pageBuild = gate.build();
            viewer->loadHtmlBody(body);
            if (held)
                ASSERT_TRUE(begun(gate, 1));
            navigation->popViewController(false);
            std::weak_ptr<JTMessageVC> weak = viewer;
            if (!kept) {
                viewer.reset();
                // Checked straight after the last pointer is dropped, while a held build still
                // waits at the gate: neither the navigation stack nor the work on the pool may own
                // the screen.
                EXPECT_TRUE(weak.expired());
            }
            // The build ends after the pop, and in the let-go passes after the viewer is gone, so
            // its result has to be discarded without touching the screen.
            gate.open();
            settle();
            EXPECT_EQ(gate.stopped(), held ? 1 : 0);
            EXPECT_EQ(navigation->topViewController(), root);
            if (!kept) {
                EXPECT_TRUE(weak.expired());
                continue;
            }
            EXPECT_TRUE(handedOver(viewer->loadedPages(), {}));
            EXPECT_FALSE(viewer->isBuildingPage());
            EXPECT_FALSE(viewer->isBodyShown());

            // In the held pass the viewer still has the gate's builder; the real one is put back
            // so that the new build is an ordinary one.
            viewer->pageBuild = MailPageBuilder::viewerPage;
            // No body is given again: the viewer kept the one it had when popped, and the push
            // alone has to start its build.
            navigation->pushViewController(viewer, false);
            settle();
            EXPECT_TRUE(handedOver(viewer->loadedPages(), { pageOf(body) }));
            EXPECT_TRUE(viewer->isBodyShown());
            navigation->popViewController(false);
            settle();
        }
    }
}

TEST_F(JTMessageVCTest, WithoutADisplayThePlaceholderAndTheListShow)
{
    auto viewer = open();
    viewer->loadHtmlBody("<p>Hi</p>");
    settle();
    EXPECT_TRUE(viewer->isBodyShown());
    EXPECT_FALSE(viewer->messageWebView()->isHidden());
    // Non-empty means the web view reports a reason for having no engine; the body still counts as
    // shown, with the placeholder in the page's place.
    EXPECT_FALSE(viewer->messageWebView()->webView()->engineProblem().empty());
    EXPECT_EQ(viewer->messageWebView()->footerView(), viewer->attachmentTable());
    // 100 points for the two files; the HTML part takes no row.
    EXPECT_EQ(viewer->attachmentTable()->frame().size.height, 100);
    std::vector<std::shared_ptr<JTAttachmentCell>> cells;
    for (long row = 0; row < 2; ++row)
        cells.push_back(std::dynamic_pointer_cast<JTAttachmentCell>(
            viewer->attachmentTable()->cellForRowAtIndexPath({ 0, row })));
    ASSERT_TRUE(cells[0] && cells[1]);
    EXPECT_EQ(cells[0]->fileNameLabel()->text(), "report.pdf");
    EXPECT_EQ(cells[0]->fileSizeLabel()->text(), "1.0MB");
    EXPECT_EQ(cells[1]->fileNameLabel()->text(), "voice.wav");
    saveArtifact(*window, "viewer-headless", "mail");
}

TEST_F(JTMessageVCTest, APinchOnTheBodyZoomsThePageAndTheHeaderAndListStayInView)
{
    auto viewer = open();
    viewer->loadHtmlBody("<p>Hi</p>");
    settle();
    ASSERT_TRUE(viewer->isBodyShown());
    auto& body = *viewer->messageWebView();
    // As the page would measure itself with a display.
    body.setPageSize({ 375, 600 });
    // The pinch is aimed in the window's coordinates, so the body's rectangle is converted to them
    // first.
    const ui::Rect shown = body.convertRectTo(body.bounds(), nullptr);
    // The fingers go from 100 to 200 points apart, a factor of 2, so the page 375 points wide
    // should become 750 wide.
    ui::drive::pinch(*window, { shown.midX(), shown.midY() }, 100, 200, 20);
    EXPECT_NEAR(body.pageZoom(), 2, 0.01);
    EXPECT_NEAR(body.webView()->frame().size.width, 750, 2);
    EXPECT_EQ(body.headerView(), viewer->shortHeader());
    // The header and the list sit inside the scrolling content, so to stay in view they have to be
    // moved along by the horizontal offset.
    EXPECT_EQ(viewer->shortHeader()->frame().origin.x, body.contentOffset().x);
    EXPECT_EQ(viewer->attachmentTable()->frame().origin.x, body.contentOffset().x);
    EXPECT_EQ(viewer->attachmentTable()->frame().origin.y, body.webView()->frame().maxY());
    // A sideways scroll at zoom 2 keeps them at the visible left edge.
    body.setContentOffset({ 120, 0 });
    // At 750 points of page in a view 375 wide the offset can go up to 375, so 120 is an ordinary
    // position, away from both ends.
    EXPECT_EQ(viewer->shortHeader()->frame().origin.x, 120);
    EXPECT_EQ(viewer->attachmentTable()->frame().origin.x, 120);
    EXPECT_EQ(body.contentSize().height, viewer->attachmentTable()->frame().maxY());
}

TEST_F(JTMessageVCTest, OnlyTappedWebLinksOpenAndOnlyInTheInAppPage)
{
    auto viewer = open();
    auto& web = *viewer->messageWebView()->webView();
    // `allowed` is whether the web view itself may load the address, `opensPage` whether a new
    // screen takes it. They are separate because the tapped https link is refused in the message
    // and opened on top of it.
    struct Case {
        const char* url;
        ui::WebNavigationType type;
        bool allowed;
        bool opensPage;
    };
    using T = ui::WebNavigationType;
    for (Case c : { Case { "about:blank", T::Other, true, false },
             Case { "http://127.0.0.1:9/refresh", T::Other, false, false },
             Case { "orbalt-mailpic://00", T::Other, false, false },
             Case { "javascript:document.title='x'", T::LinkClicked, false, false },
             Case { "mailto:alice@orbalt.test", T::LinkClicked, false, false },
             Case { "file:///etc/passwd", T::LinkClicked, false, false },
             Case { "https://example.org/a", T::LinkClicked, false, true } }) {
        SCOPED_TRACE(c.url);
        // The delegate method is called directly, as the web view would call it, so the decision
        // is tested without an engine or any request.
        EXPECT_EQ(viewer->shouldStartLoad(web, { c.url, "GET" }, c.type), c.allowed);
        settle();
        auto page = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
        EXPECT_EQ(static_cast<bool>(page), c.opensPage);
        if (page) {
            EXPECT_EQ(page->request().url, c.url);
            EXPECT_TRUE(page->isAlwaysRefesh());
            // Leaves the message on top again, which the check below and the next case rely on.
            navigation->popViewController(false);
            settle();
        }
        EXPECT_EQ(navigation->topViewController(), viewer);
    }
}

TEST_F(JTMessageVCTest, MarkSheetEntriesFollowTheFlags)
{
    struct Case {
        int flags;
        std::vector<std::string> titles;
    };
    // The entries name the action on offer, not the present state: with no flags they offer to
    // mark as read and to star, with both flags the reverse.
    for (const Case& c : { Case { 0, { "标记已读", "标星", "取消" } },
             Case { mail::MessageFlagSeen | mail::MessageFlagFlagged,
                 { "标记未读", "取消标星", "取消" } } }) {
        SCOPED_TRACE(c.flags);
        auto viewer = open(sampleMessage(c.flags));
        viewer->markButton()->sendActions(ui::ControlEvent::TouchUpInside);
        auto sheet = viewer->shownSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->tag(), 1);
        EXPECT_EQ(entries(*sheet), c.titles);
        // The sheet is closed by its cancel entry before the viewer is popped, so no mark is
        // applied and no sheet is left for the next case.
        choose(*viewer, "取消");
        navigation->popViewController(false);
        settle();
    }
}

TEST_F(JTMessageVCTest, WithoutNetworkMarkAndDeleteOnlyAlert)
{
    auto viewer = open();
    // Set after the viewer has opened: the network is looked at when the button is tapped, not
    // remembered from the opening.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    for (const auto& button : { viewer->markButton(), viewer->deleteButton() }) {
        SCOPED_TRACE(button->titleForState(ui::ControlState::Normal));
        button->sendActions(ui::ControlEvent::TouchUpInside);
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "网络连接失败，请检查网络设置");
        EXPECT_FALSE(viewer->shownSheet());
        // Dismissed before the next button, so that the alert found in the second round is that
        // button's own.
        alert->dismissWithClickedButtonIndex(0);
        settle();
    }
    // Replying asks no network.
    viewer->replyButton()->sendActions(ui::ControlEvent::TouchUpInside);
    auto sheet = viewer->shownSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 3);
    EXPECT_EQ(entries(*sheet), (std::vector<std::string> { "回复", "回复全部", "转发", "取消" }));
}

TEST_F(JTMessageVCTest, DeletingPostsTheDeletionAndLeaves)
{
    // Both ways of deleting have to end alike. Each pass opens its own viewer, because the one
    // before has left the screen.
    for (const char* entry : { "永久删除", "删除" }) {
        SCOPED_TRACE(entry);
        auto viewer = open();
        std::vector<foundation::Notification> posted;
        auto id = foundation::NotificationCenter::defaultCenter().addObserver(this,
            mailntf::kDeleteMessageSuccess,
            [&](const foundation::Notification& note) { posted.push_back(note); });
        viewer->deleteButton()->sendActions(ui::ControlEvent::TouchUpInside);
        auto sheet = viewer->shownSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->tag(), 2);
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "永久删除");
        choose(*viewer, entry);
        // The observer writes into `posted`, which lives for this pass only, so it must be gone
        // before the next pass posts again.
        foundation::NotificationCenter::defaultCenter().removeObservation(id);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].object.string(), "bob@orbalt.test");
        EXPECT_EQ(posted[0].userInfo.get(mailntf::kFolderKey).string(), "INBOX");
        // The mail travels boxed in the notification's user info; the uid shows that it is the
        // opened mail and not just some message.
        auto box = posted[0].userInfo.get(mailntf::kUserInfoKey).objectAs<JTMailMessageBox>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->value.uid, 42u);
        EXPECT_EQ(navigation->topViewController(), root);
    }
}

mail::Part attachmentNamed(const std::string& name, const std::string& type)
{
    mail::Part part;
    part.partID = part.uniqueID = "2";
    part.filename = name;
    part.mimeType = type;
    return part;
}

// The attachment's type decides the screen: the player is presented over the viewer and so
// dismissed, while the PDF and web pages are pushed and so popped. The test writes none of these
// files; it checks the choice of screen, not their contents.
TEST_F(JTMessageVCTest, AttachmentsOpenInTheirViewers)
{
    auto viewer = open();
    viewer->openAttachment(
        home.path().string() + "/Documents/voice.wav", attachmentNamed("voice.wav", "audio/wav"));
    settle();
    auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->fileName(), "voice.wav");
    viewer->dismissViewController(false);
    settle();

    viewer->openAttachment(home.path().string() + "/Documents/年报.pdf",
        attachmentNamed("年报.pdf", "application/pdf"));
    settle();
    auto pdf = std::dynamic_pointer_cast<JTPdfViewerVC>(navigation->topViewController());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->fileName(), "年报.pdf");
    navigation->popViewController(false);
    settle();

    viewer->openAttachment("/docs/年报 2026.html", attachmentNamed("年报 2026.html", "text/html"));
    settle();
    auto page = std::dynamic_pointer_cast<JTWebViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // The reverse of a tapped web link, whose page always refreshes: an attachment's page is
    // marked as untrusted content and does not.
    EXPECT_TRUE(page->isUntrustedContent);
    EXPECT_FALSE(page->isAlwaysRefesh());
    EXPECT_EQ(page->pageTitle(), "年报 2026.html");
    EXPECT_EQ(page->declaredMimeType, "text/html");
    // The path is percent-encoded byte by byte in UTF-8: 年 becomes %E5%B9%B4, 报 %E6%8A%A5 and the
    // space %20, while the slashes and the ASCII letters stay.
    EXPECT_EQ(page->request().url, "file:///docs/%E5%B9%B4%E6%8A%A5%202026.html");

    // An Office document goes to the desktop only from the engine's cache folder; without a
    // running engine there is none, so the toast says it cannot be opened.
    auto files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
    // A recording opener takes the shared one's place, so the test can prove that nothing was
    // passed to the desktop. It is taken out again at the end, since it is shared beyond this
    // test.
    device::FileOpener::setShared(files);
    navigation->popViewController(false);
    settle();
    viewer->openAttachment(home.path().string() + "/Documents/a.docx",
        attachmentNamed("a.docx", "application/msword"));
    EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
    EXPECT_TRUE(files->openedFiles().empty());
    device::FileOpener::setShared(nullptr);
}

}  // namespace
