// The composer and its attachment picker driven headless as a user would, without a server:
// the pre-filled header, recipient tokens typed, checked, selected and deleted, colleague
// suggestions from the contacts store, the keyboard allowance, the leave sheet and the picker.
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/JTAttachmentListVC.h"
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/model/AttachmentChoice.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/device/Camera.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = MailComposeRequest::Kind;
using Row = mailcompose::RecipientRow;

// Stands in for the account signed in, user 42 of corporation 12. The fixture installs it before a
// window or composer exists, and colleague() gives its contacts the same corporation, there as the
// number 12.
class SignedIn : public JTCurrentUserProvider {
public:
    std::string userID() const override { return "42"; }
    std::string corpID() const override { return "12"; }
};

// Builds one contact for the contacts store. The e-mail may be empty: the suggestions test relies
// on such a colleague being left out even when the name matches.
std::shared_ptr<JTContacter> colleague(
    std::string id, std::string name, std::string pinYin, std::string email)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = std::move(id);
    c->corpID = 12;
    c->name = std::move(name);
    c->pinYin = std::move(pinYin);
    c->email = std::move(email);
    return c;
}

// The message that replies and forwards start from: part "1" is the HTML body, parts "2" and "3"
// are attachments. Later checks depend on these ids, on the subject "Plans" and on the sender's
// address, so a change here reaches the prefill and picker tests.
mail::ImapMessage sourceMessage()
{
    mail::ImapMessage m;
    m.uid = 9;
    m.header.from = mail::Address { "Alice", "alice@orbalt.test" };
    m.header.to = { { "Bob", "bob@orbalt.test" } };
    m.header.subject = "Plans";
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    mail::Part body;
    body.partID = "1";
    body.mimeType = "text/html";
    m.mainPart.children.push_back(body);
    // The sizes are chosen for the picker's labels: 1536 / 1024 gives "1.5KB", and 1048576,
    // exactly 1024 * 1024, is the first size written in MB. They are deduced as int, hence the
    // cast below.
    for (auto [id, name, size] :
        { std::tuple { "2", "report.pdf", 1536 }, std::tuple { "3", "photo.JPG", 1048576 } }) {
        mail::Part p;
        p.partID = id;
        p.mimeType = "application/octet-stream";
        p.filename = name;
        p.size = static_cast<std::uint64_t>(size);
        p.isAttachment = true;
        m.mainPart.children.push_back(p);
    }
    return m;
}

// Runs the composer on process-wide state (clock, reachability, current user, screen size,
// application) that SetUp replaces and TearDown gives back. screen_ and nav_ are null until a test
// calls open().
class JTMessageEditVCTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test clock goes in before any window or screen is made, so their delayed work and
        // animations move on only when a test advances clock_.
        foundation::Clock::setShared(clock_);
        // The override makes the result independent of the network of the machine the tests run
        // on.
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        JTCurrentUserProvider::install(std::make_shared<SignedIn>());
        // Several checks use this size as plain numbers, such as 375 - 14 for the right edge of
        // the tokens and 667 less the keyboard allowance. Change them together.
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Alerts and the loading view are reached through static calls and do not belong to the
        // fixture, so one left open by a test would still be there for the next. They are closed
        // while their window exists.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        Alert::dismissLoadingView();
        // Released from the inside out, the screen before its navigation controller and window,
        // and all of them while the test's user and clock are still installed, so code run on
        // destruction does not meet the restored globals.
        screen_.reset();
        nav_.reset();
        window_.reset();
        ui::Application::reset();
        JTCurrentUserProvider::install(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
    }

    // Shows a composer for `request` on top of a plain controller, which is what leaving the
    // composer goes back to. The account is set here and overrides any in the request. A second
    // call in the same test replaces the navigation stack and screen_, so references taken from
    // the earlier screen must not be used after it.
    void open(MailComposeRequest request)
    {
        request.userName = "bob@orbalt.test";
        auto below = std::make_shared<ui::ViewController>();
        below->setTitle("收件箱");
        nav_ = ui::NavigationController::create(below);
        window_->setRootViewController(nav_);
        auto made = mailroutes::makeComposer(request);
        // The factory hands back a more general type; the cast gives the tests the composer's own
        // accessors and fails here if another screen was made.
        screen_ = std::dynamic_pointer_cast<JTMessageEditVC>(made);
        ASSERT_TRUE(screen_);
        nav_->pushViewController(screen_, false);
        // Layout comes first so that the views have frames, then the work queued by opening is run
        // to its end. Tests can therefore read positions and tokens right after open().
        window_->layoutIfNeeded();
        clock_->runUntilIdle();
    }
    // A request of the given kind made from sourceMessage(). It leaves the account empty because
    // open() fills it in.
    MailComposeRequest sourced(Kind kind)
    {
        MailComposeRequest r;
        r.kind = kind;
        r.folderPath = "INBOX";
        r.message = sourceMessage();
        return r;
    }
    // Reads what the token buttons show, which is not always an address: a known colleague shows
    // as a name and the account itself as "我". Use recipients().addresses() to check the mailbox
    // behind a token.
    std::vector<std::string> tokenTitles(Row row)
    {
        std::vector<std::string> out;
        for (const auto& t : screen_->tagButtons(row))
            out.push_back(t->currentTitle());
        return out;
    }
    // Types as a user does: the tap moves the keyboard to `field`, which also ends editing in the
    // field that had it and may turn that field's text into a token. The text is added to what the
    // field holds, so "alice@orbalt" followed by ".test" makes one whole address.
    void typeInto(ui::TextField& field, const std::string& text)
    {
        ASSERT_TRUE(ui::drive::tap(field));
        ASSERT_TRUE(ui::drive::typeText(*window_, text));
        clock_->runUntilIdle();
    }
    // A tap on the body's first line, as it shows on the page.
    void tapBody()
    {
        // The point is given in the body's own coordinates and converted to the window's. The hit
        // test then proves that nothing, such as the suggestion list, lies over the body there;
        // without it the tap could go to another view unnoticed.
        auto& body = *screen_->bodyView();
        ui::Point p = body.convertPointTo({ 20, 10 }, nullptr);
        ASSERT_EQ(window_->hitTest(p).get(), &body);
        ui::drive::tapAt(*window_, p);
        clock_->runUntilIdle();
    }
    // A fresh key window of `size` (the screen's size too).
    void useWindow(ui::Size size)
    {
        // Lets a table of cases start each one on an untouched screen. The old screen and window
        // go first, and the new size is set before the new window is made. Call open() afterwards,
        // since screen_ is null again. The loading view is not dismissed here.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        screen_.reset();
        nav_.reset();
        window_.reset();
        ui::Screen::setSize(size);
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
    }
    // Where `v` shows in the window once the page's scroll has ended.
    ui::Rect shownFrame(const ui::View& v)
    {
        // One second of test time lets a scroll finish. The result is in window coordinates, so
        // unlike frame() it changes when the page scrolls, which is what the focus tests compare.
        clock_->runFor(1);
        window_->layoutIfNeeded();
        return v.convertRectTo(v.bounds(), nullptr);
    }
    // The text field a finger at `p` lands in: it takes the keyboard.
    ui::Responder* tappedAt(ui::Point p)
    {
        // The tap goes to whatever is topmost at `p`, so a page that moved by mistake shows up as
        // a different responder. The pointer is meant for comparing only and is null when nothing
        // has the keyboard.
        ui::drive::tapAt(*window_, p);
        clock_->runUntilIdle();
        return window_->firstResponder();
    }
    std::string alertMessage()
    {
        // An empty string stands for no alert, so comparing with "" checks that nothing was shown.
        auto alert = ui::AlertView::current();
        return alert ? alert->message() : std::string();
    }
    void closeAlert()
    {
        // Does nothing when no alert is up, so it can be called after a step that may or may not
        // have raised one.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    }

    // Each test gets its own fixture object and so its own clock and temporary home. Both are
    // declared ahead of the window and the screen, and members are destroyed in reverse order, so
    // they outlive them.
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    testsupport::TempHome home_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageEditVC> screen_;
};

// With no source message there is nothing to attach, so both the attachment button and the list of
// chosen parts are null rather than empty. The send button must then refuse the mail until the To
// row has an address.
TEST_F(JTMessageEditVCTest, NewMailStartsWithTheSignatureAndNeedsARecipient)
{
    open({});
    EXPECT_EQ(screen_->title(), "新建邮件");
    EXPECT_EQ(screen_->bodyView()->text(), "\n\n\n发自「Orbalt」客户端\n\n");
    EXPECT_FALSE(screen_->attachmentBtn());
    EXPECT_FALSE(screen_->selectAttachmentArray());
    EXPECT_EQ(screen_->titleTextField()->text(), "");
    // The body sits below the header and the page holds both.
    EXPECT_DOUBLE_EQ(screen_->bodyView()->frame().y(), screen_->headerView()->frame().height());
    // Nothing is being edited yet, so the page is exactly as tall as header and body together,
    // with no room added for the keyboard.
    EXPECT_DOUBLE_EQ(screen_->pageView()->contentSize().height,
        screen_->headerView()->frame().height() + screen_->bodyView()->frame().height());

    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    EXPECT_EQ(alertMessage(), "地址信息不全");
    // Closed before the next attempt, so that the second check reads a new alert and not this one.
    closeAlert();
    // Cc and Bcc alone are not enough.
    typeInto(*screen_->textField(Row::Cc), "carol@orbalt.test");
    ASSERT_TRUE(window_->pressReturnKey());
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    EXPECT_EQ(alertMessage(), "地址信息不全");
}

// Return turns the field's text into a token only if it is a full address. "alice@orbalt" is
// refused and left in place, so adding ".test" mends it without retyping.
TEST_F(JTMessageEditVCTest, ReturnChecksTheAddressAndIgnoresADuplicate)
{
    open({});
    auto& to = *screen_->textField(Row::To);
    typeInto(to, "alice@orbalt");
    ASSERT_TRUE(window_->pressReturnKey());
    EXPECT_EQ(alertMessage(), "地址输入有误");
    EXPECT_EQ(to.text(), "alice@orbalt");
    EXPECT_TRUE(screen_->tagButtons(Row::To).empty());
    closeAlert();

    typeInto(to, ".test");
    ASSERT_TRUE(window_->pressReturnKey());
    EXPECT_EQ(alertMessage(), "");
    EXPECT_EQ(to.text(), "");
    EXPECT_EQ(tokenTitles(Row::To), std::vector<std::string> { "alice@orbalt.test" });
    EXPECT_EQ(screen_->tagButtons(Row::To)[0]->tag(), 512);

    // Addresses are compared without regard to case. The duplicate adds no token and the first
    // spelling stays, yet the field is emptied as if it had been taken.
    typeInto(to, "Alice@Orbalt.test");
    ASSERT_TRUE(window_->pressReturnKey());
    EXPECT_EQ(to.text(), "");
    EXPECT_EQ(tokenTitles(Row::To), std::vector<std::string> { "alice@orbalt.test" });

    // The account's own address reads "我".
    typeInto(*screen_->textField(Row::Bcc), "BOB@orbalt.test");
    ASSERT_TRUE(window_->pressReturnKey());
    EXPECT_EQ(tokenTitles(Row::Bcc), std::vector<std::string> { "我" });
}

// Deleting a token takes two presses of Backspace in an empty field: the first selects the last
// token, the second removes it. Typing in between drops the selection, so the next press deletes
// only the letter.
TEST_F(JTMessageEditVCTest, BackspaceSelectsThenDeletesAndALetterClearsTheSelection)
{
    MailComposeRequest r;
    r.to = { "a@orbalt.test", "b@orbalt.test" };
    open(r);
    // The selection is read from the background colour: `plain` is a token at rest, `chosen` the
    // one that the next Backspace would remove.
    const ui::Color plain = ui::Color::rgb(59, 160, 237).withAlpha(0.2);
    const ui::Color chosen = ui::Color::rgb(170, 204, 255);
    auto& to = *screen_->textField(Row::To);
    ASSERT_TRUE(ui::drive::tap(to));

    ASSERT_TRUE(window_->pressBackspace());
    // An ASSERT, because the next line indexes the second token and must not run on a shorter
    // list.
    ASSERT_EQ(screen_->tagButtons(Row::To).size(), 2u);
    EXPECT_EQ(screen_->tagButtons(Row::To)[1]->backgroundColor(), chosen);
    EXPECT_EQ(screen_->tagButtons(Row::To)[0]->backgroundColor(), plain);

    ASSERT_TRUE(ui::drive::typeText(*window_, "x"));
    EXPECT_EQ(screen_->tagButtons(Row::To)[1]->backgroundColor(), plain);
    ASSERT_TRUE(window_->pressBackspace());  // deletes the letter
    EXPECT_EQ(to.text(), "");
    ASSERT_TRUE(window_->pressBackspace());  // selects again
    EXPECT_EQ(screen_->tagButtons(Row::To).size(), 2u);
    EXPECT_EQ(screen_->tagButtons(Row::To)[1]->backgroundColor(), chosen);
    ASSERT_TRUE(window_->pressBackspace());  // removes
    EXPECT_EQ(tokenTitles(Row::To), std::vector<std::string> { "a@orbalt.test" });
    // The token is gone from the recipients the composer would send to, not just from the row of
    // buttons.
    EXPECT_EQ(screen_->recipients().addresses(Row::To).size(), 1u);
}

// Four addresses too long to share one line force the To row to wrap. The subject is typed before
// the first of them, so the check at the end shows that laying out the header again does not lose
// its text.
TEST_F(JTMessageEditVCTest, TokensWrapAndTheSubjectSurvivesRebuilds)
{
    open({});
    typeInto(*screen_->titleTextField(), "Lunch");
    auto& to = *screen_->textField(Row::To);
    for (const char* a : { "first.long.address@orbalt.test", "second.long.address@orbalt.test",
             "third.long.address@orbalt.test", "fourth.long.address@orbalt.test" }) {
        typeInto(to, a);
        ASSERT_TRUE(window_->pressReturnKey());
    }
    const auto& tokens = screen_->tagButtons(Row::To);
    ASSERT_EQ(tokens.size(), 4u);
    // Left to right on a line; a token that does not fit starts the next line at the left.
    double lines = 1;
    // A new line is recognised by a token standing lower than the one before it. Such a token must
    // start at the same x as the very first one, and no token may pass the 14 points kept free at
    // the right edge.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i]->frame().y() > tokens[i - 1]->frame().y()) {
            ++lines;
            EXPECT_DOUBLE_EQ(tokens[i]->frame().x(), tokens[0]->frame().x());
        }
        EXPECT_LE(tokens[i]->frame().maxX(), 375 - 14);
    }
    // Without this check the loop above would also pass if all the tokens stood on one line and
    // nothing had wrapped.
    EXPECT_GE(lines, 2);
    EXPECT_EQ(screen_->titleTextField()->text(), "Lunch");
    // The rows below moved down with the wrapped row.
    EXPECT_GT(screen_->textField(Row::Cc)->frame().y(), tokens.back()->frame().maxY());
}

// The page grows by 252 points while any of its fields is edited and shrinks back when editing
// ends.
TEST_F(JTMessageEditVCTest, EditingAddsTheKeyboardAllowance)
{
    open({});
    const double before = screen_->pageView()->contentSize().height;
    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::Cc)));
    EXPECT_TRUE(screen_->isEditing());
    EXPECT_DOUBLE_EQ(screen_->pageView()->contentSize().height, before + 252);
    // Moving from Cc to the body ends one edit and starts another. The allowance must be counted
    // once, so the height stays at before + 252 and does not become before + 504.
    tapBody();
    EXPECT_TRUE(screen_->isEditing());
    EXPECT_DOUBLE_EQ(screen_->pageView()->contentSize().height, before + 252);
    window_->makeFirstResponder(nullptr);
    EXPECT_FALSE(screen_->isEditing());
    EXPECT_DOUBLE_EQ(screen_->pageView()->contentSize().height, before);
}

// Where the whole header already fits above the keyboard area, focusing the subject must not
// scroll the page. The cases pair screen sizes with a new mail and with a forward, whose header
// also has the attachment button.
TEST_F(JTMessageEditVCTest, FocusingTheSubjectMovesNothingWhenTheHeaderShows)
{
    struct Case {
        ui::Size size;
        Kind kind;
    };
    for (Case c : { Case { { 375, 667 }, Kind::New }, Case { { 320, 568 }, Kind::New },
             Case { { 414, 736 }, Kind::New }, Case { { 375, 667 }, Kind::Forward },
             Case { { 320, 568 }, Kind::Forward } }) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " "
            + std::to_string(static_cast<int>(c.kind)));
        useWindow(c.size);
        open(c.kind == Kind::New ? MailComposeRequest {} : sourced(c.kind));
        auto& subject = *screen_->titleTextField();
        // The positions are taken before the subject gets the keyboard and compared afterwards, to
        // catch even a small shift of the rows above it.
        const ui::Rect to = shownFrame(*screen_->textField(Row::To));
        const ui::Rect cc = shownFrame(*screen_->textField(Row::Cc));
        const ui::Rect bcc = shownFrame(*screen_->textField(Row::Bcc));

        ASSERT_TRUE(ui::drive::tap(subject));
        EXPECT_TRUE(subject.isFirstResponder());
        EXPECT_TRUE(screen_->isEditing());
        EXPECT_EQ(shownFrame(*screen_->textField(Row::To)), to);
        EXPECT_EQ(shownFrame(*screen_->textField(Row::Cc)), cc);
        EXPECT_EQ(shownFrame(*screen_->textField(Row::Bcc)), bcc);
        EXPECT_EQ(screen_->pageView()->contentOffset().y, 0);
        // The subject stays above the keyboard area.
        EXPECT_LE(shownFrame(subject).maxY(), c.size.height - JTMessageEditVC::kKeyboardAllowance);

        // A finger where 收件人 shows lands in 收件人, and what it types goes there.
        EXPECT_EQ(tappedAt({ to.midX(), to.midY() }), screen_->textField(Row::To).get());
        ASSERT_TRUE(ui::drive::typeText(*window_, "alice@orbalt.test"));
        EXPECT_EQ(screen_->textField(Row::To)->text(), "alice@orbalt.test");
        // Together with the line before, this shows that the typed address went to the To field
        // alone: the subject is still empty for a new mail and still has its prefilled text for a
        // forward.
        EXPECT_EQ(subject.text(), c.kind == Kind::New ? "" : "转发：Plans");
        EXPECT_EQ(screen_->pageView()->contentOffset().y, 0);
    }
}

// The page scrolls by exactly the part of the subject that is hidden. If its bottom edge stood 30
// points below keyboardTop, the offset would become 30 and every row would move up by 30.
TEST_F(JTMessageEditVCTest, FocusingAFieldUnderTheKeyboardAreaMovesJustEnoughToShowIt)
{
    // A window too low for the plain header, and a header made tall by many recipients.
    struct Case {
        ui::Size size;
        int recipients;
    };
    for (Case c :
        { Case { { 320, 480 }, 0 }, Case { { 375, 667 }, 20 }, Case { { 320, 568 }, 8 } }) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " with "
            + std::to_string(c.recipients));
        useWindow(c.size);
        MailComposeRequest request;
        for (int i = 0; i < c.recipients; ++i)
            request.to.push_back("colleague" + std::to_string(i) + "@orbalt.test");
        open(request);
        auto& subject = *screen_->titleTextField();
        const double keyboardTop = c.size.height - JTMessageEditVC::kKeyboardAllowance;
        const ui::Rect to = shownFrame(*screen_->textField(Row::To));
        const ui::Rect before = shownFrame(subject);
        // These two checks guard the cases themselves: the subject has to end between the top of
        // the keyboard area and the bottom of the window. Higher up there would be nothing to
        // scroll, lower down it could not be tapped. A change to the header's layout may call for
        // other sizes or recipient counts.
        ASSERT_GT(before.maxY(), keyboardTop) << "the subject must reach under the keyboard area";
        ASSERT_LT(before.maxY(), c.size.height) << "and be there to tap";

        ASSERT_TRUE(ui::drive::tap(subject));
        const double moved = before.maxY() - keyboardTop;
        // The subject's bottom edge comes to rest on the edge of the keyboard area. The tolerance
        // only absorbs rounding in the floating-point sums.
        EXPECT_NEAR(shownFrame(subject).maxY(), keyboardTop, 1e-9);
        EXPECT_NEAR(screen_->pageView()->contentOffset().y, moved, 1e-9);
        EXPECT_NEAR(shownFrame(*screen_->textField(Row::To)).y(), to.y() - moved, 1e-9);

        // Back to a field that shows now: nothing moves.
        const ui::Rect bcc = shownFrame(*screen_->textField(Row::Bcc));
        ASSERT_GE(bcc.y(), 64);
        EXPECT_EQ(tappedAt({ bcc.midX(), bcc.midY() }), screen_->textField(Row::Bcc).get());
        EXPECT_EQ(shownFrame(*screen_->textField(Row::Bcc)), bcc);
    }
}

// For the body, what must be shown is the line with the caret and not the whole view, which can be
// taller than the space above the keyboard.
TEST_F(JTMessageEditVCTest, TappingTheBodyUnderTheKeyboardAreaShowsJustItsCaret)
{
    open({});
    auto& body = *screen_->bodyView();
    tapBody();
    // Sixteen Returns at the start lengthen the text so that it reaches below the keyboard's top
    // edge. Editing then ends and the clock runs on, so that the tap below starts from an
    // unscrolled page.
    body.setCaret(0);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(window_->pressReturnKey());
    window_->makeFirstResponder(nullptr);
    clock_->runFor(1);
    window_->layoutIfNeeded();
    ASSERT_EQ(screen_->pageView()->contentOffset().y, 0);

    // A finger low on the body, where the keyboard area will stand.
    const double keyboardTop = 667 - JTMessageEditVC::kKeyboardAllowance;
    ASSERT_EQ(tappedAt({ 100, 560 }), &body);
    clock_->runFor(1);
    window_->layoutIfNeeded();
    // The rectangle is empty when there is no caret to show, hence the ASSERT before it is read.
    // It is compared with keyboardTop as a position in the window.
    auto caret = body.textInputRect();
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->maxY(), keyboardTop, 1e-9);
    EXPECT_GT(screen_->pageView()->contentOffset().y, 0);
    // Still in reach above it: the header, not scrolled away whole.
    EXPECT_LT(screen_->pageView()->contentOffset().y, screen_->headerView()->frame().height());

    // A tap on a line that shows above it moves nothing.
    const double offset = screen_->pageView()->contentOffset().y;
    // Editing ends and starts again with a tap at 380, above the keyboard area. The offset is
    // compared after both steps, so neither may scroll the page.
    window_->makeFirstResponder(nullptr);
    clock_->runFor(1);
    ASSERT_EQ(tappedAt({ 100, 380 }), &body);
    clock_->runFor(1);
    EXPECT_EQ(screen_->pageView()->contentOffset().y, offset);
}

// Pressing send first closes whatever is still being typed, then checks the recipients. Each case
// gives the fields before the press and the alert, tokens and leftover text after it.
TEST_F(JTMessageEditVCTest, SendTakesTheAddressesStillBeingTyped)
{
    struct Case {
        const char* to;  // typed and closed with Return first, when not empty
        const char* typedTo;  // typed and left open
        const char* typedCc;
        const char* alert;
        const char* leftInTo;  // the To field's text afterwards
        std::vector<std::string> toAfter;
        std::vector<std::string> ccAfter;
    };
    // The later cases are the subtle ones. A typed duplicate is dropped and its field emptied. A
    // broken address stays in the field with its own alert. A lone Cc address becomes a token even
    // though the send is refused for want of a To. Blanks count as no recipient, so they bring the
    // missing-address alert and stay as typed.
    for (const Case& c : {
             Case { "", "alice@orbalt.test", "", "", "", { "alice@orbalt.test" }, {} },
             Case { "", "  alice@orbalt.test ", "", "", "", { "alice@orbalt.test" }, {} },
             Case { "alice@orbalt.test", "", "carol@orbalt.test", "", "", { "alice@orbalt.test" },
                 { "carol@orbalt.test" } },
             Case { "alice@orbalt.test", "alice@orbalt.test", "", "", "", { "alice@orbalt.test" },
                 {} },
             Case { "", "alice@orbalt", "", "地址输入有误", "alice@orbalt", {}, {} },
             Case { "", "", "carol@orbalt.test", "地址信息不全", "", {}, { "carol@orbalt.test" } },
             Case { "", "   ", "", "地址信息不全", "   ", {}, {} },
         }) {
        SCOPED_TRACE(std::string(c.to) + "|" + c.typedTo + "|" + c.typedCc);
        useWindow({ 375, 667 });
        open({});
        // The tables hold C strings, so testing the first character asks whether the string is
        // non-empty.
        if (*c.to) {
            typeInto(*screen_->textField(Row::To), c.to);
            ASSERT_TRUE(window_->pressReturnKey());
        }
        // Cc first, so the To field is the one still being edited at "发送".
        if (*c.typedCc)
            typeInto(*screen_->textField(Row::Cc), c.typedCc);
        if (*c.typedTo)
            typeInto(*screen_->textField(Row::To), c.typedTo);
        ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
        clock_->runUntilIdle();
        EXPECT_EQ(alertMessage(), c.alert);
        std::vector<std::string> to, cc;
        for (const auto& a : screen_->recipients().addresses(Row::To))
            to.push_back(a.mailbox);
        for (const auto& a : screen_->recipients().addresses(Row::Cc))
            cc.push_back(a.mailbox);
        EXPECT_EQ(to, c.toAfter);
        EXPECT_EQ(cc, c.ccAfter);
        // Titles and mailboxes can share one expected list here because none of these addresses
        // belongs to a stored colleague or to the account; otherwise the token would show a name.
        EXPECT_EQ(tokenTitles(Row::To), c.toAfter);
        EXPECT_EQ(screen_->textField(Row::To)->text(), c.leftInTo);
        EXPECT_EQ(screen_->textField(Row::Cc)->text(), "");
        // The send started only when nothing was answered.
        const bool sending
            = Alert::isAlertViewShowing() && Alert::labelView()->text() == "发送邮件...";
        EXPECT_EQ(sending, !*c.alert);
        closeAlert();
        // useWindow() closes an alert but not the loading view. Left showing, it would make
        // `sending` true in the following case whatever that case did.
        Alert::dismissLoadingView();
    }
}

TEST_F(JTMessageEditVCTest, TypedBodyTextIsKept)
{
    open({});
    tapBody();
    // The tap leaves the caret on the line it hit. Setting it to 0 puts the text ahead of the
    // blank lines and the signature, as the expected string requires.
    screen_->bodyView()->setCaret(0);
    ASSERT_TRUE(ui::drive::typeText(*window_, "你好"));
    EXPECT_EQ(screen_->bodyView()->text(), "你好\n\n\n发自「Orbalt」客户端\n\n");
}

TEST_F(JTMessageEditVCTest, SuggestionsComeFromColleaguesWithAnEmail)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->updateLocalContactData({
        colleague("1", "张三", "ZhangSan", "zs@orbalt.test"),
        colleague("2", "张四", "ZhangSi", ""),
        colleague("3", "李五", "LiWu", "zhang.li@orbalt.test"),
    }));
    open({});
    auto& cc = *screen_->textField(Row::Cc);
    typeInto(cc, "zhang");
    EXPECT_FALSE(screen_->searchTableView()->isHidden());
    ASSERT_EQ(screen_->searchArray().size(), 2u);
    EXPECT_EQ(screen_->searchArray()[0]->name, "张三");
    EXPECT_EQ(screen_->searchArray()[1]->name, "李五");
    // While the list is up the page under it does not scroll; choosing a row or emptying the field
    // gives scrolling back.
    EXPECT_FALSE(screen_->pageView()->scrollEnabled);
    auto cell = screen_->searchTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel().text(), "张三");
    EXPECT_EQ(cell->detailTextLabel().text(), "zs@orbalt.test");

    // Choosing a row does several things at once: it adds the token under the colleague's name,
    // clears the typed letters, empties the results and hides the list.
    ASSERT_TRUE(ui::drive::tap(*cell));  // the field keeps the keyboard meanwhile
    clock_->runUntilIdle();
    EXPECT_TRUE(screen_->searchTableView()->isHidden());
    EXPECT_TRUE(screen_->searchArray().empty());
    EXPECT_EQ(cc.text(), "");
    EXPECT_EQ(tokenTitles(Row::Cc), std::vector<std::string> { "张三" });
    EXPECT_TRUE(screen_->pageView()->scrollEnabled);

    // Chosen again: no duplicate.
    typeInto(cc, "zs@");
    ASSERT_EQ(screen_->searchArray().size(), 1u);
    // Calls the table's row handler directly. The token from the first choice is already there, so
    // the second choice leaves the row as it was.
    screen_->didSelectRow(*screen_->searchTableView(), { 0, 0 });
    EXPECT_EQ(tokenTitles(Row::Cc), std::vector<std::string> { "张三" });

    // Emptying the field hides the list.
    typeInto(cc, "li");
    EXPECT_FALSE(screen_->searchTableView()->isHidden());
    ASSERT_TRUE(window_->pressBackspace());
    ASSERT_TRUE(window_->pressBackspace());
    EXPECT_TRUE(screen_->searchTableView()->isHidden());
}

// Leaving a recipient field has the effect of Return for a valid address. The subject is tapped at
// its place in the window, so a suggestion list left over the form would catch the tap and fail
// the test.
TEST_F(JTMessageEditVCTest, ATapOnTheSubjectEndsTheRecipientBeingTyped)
{
    open({});
    auto& to = *screen_->textField(Row::To);
    auto& subject = *screen_->titleTextField();
    typeInto(to, "alice@orbalt.test");
    // No colleague matches: no list covers the form.
    EXPECT_TRUE(screen_->searchTableView()->isHidden());
    EXPECT_TRUE(screen_->pageView()->scrollEnabled);

    // The subject where it shows, tapped as a finger would; then the subject and the body typed.
    ui::drive::tapAt(
        *window_, subject.convertPointTo({ 10, subject.bounds().height() / 2 }, nullptr));
    clock_->runUntilIdle();
    ASSERT_TRUE(ui::drive::typeText(*window_, "Q3  results"));
    // The two spaces are deliberate: the subject keeps them exactly as typed.
    EXPECT_EQ(subject.text(), "Q3  results");
    EXPECT_EQ(to.text(), "");
    EXPECT_EQ(tokenTitles(Row::To), std::vector<std::string> { "alice@orbalt.test" });
    ASSERT_EQ(screen_->recipients().addresses(Row::To).size(), 1u);
    EXPECT_EQ(screen_->recipients().addresses(Row::To)[0].mailbox, "alice@orbalt.test");

    tapBody();
    screen_->bodyView()->setCaret(0);
    ASSERT_TRUE(ui::drive::typeText(*window_, "Hi"));
    EXPECT_EQ(screen_->bodyView()->text(), "Hi\n\n\n发自「Orbalt」客户端\n\n");
    EXPECT_EQ(subject.text(), "Q3  results");

    // Text that is no address stays in its field when the user moves on, to be mended.
    typeInto(*screen_->textField(Row::Cc), "carol@");
    ui::drive::tapAt(
        *window_, subject.convertPointTo({ 10, subject.bounds().height() / 2 }, nullptr));
    clock_->runUntilIdle();
    // Unlike Return and send, moving on with a broken address raises no alert and does not hold
    // the keyboard back. The text just stays in Cc without becoming a token.
    EXPECT_TRUE(subject.isFirstResponder());
    EXPECT_EQ(screen_->textField(Row::Cc)->text(), "carol@");
    EXPECT_TRUE(screen_->tagButtons(Row::Cc).empty());
    EXPECT_EQ(alertMessage(), "");
}

// The suggestion list is only as tall as its matches, 80 points for the two found here, so the
// rest of the page can still be tapped while it is open.
TEST_F(JTMessageEditVCTest, SuggestionsCoverOnlyTheirRows)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->updateLocalContactData({
        colleague("1", "张三", "ZhangSan", "zs@orbalt.test"),
        colleague("3", "李五", "LiWu", "zhang.li@orbalt.test"),
    }));
    open({});
    auto& to = *screen_->textField(Row::To);
    typeInto(to, "zhang");
    ASSERT_FALSE(screen_->searchTableView()->isHidden());
    EXPECT_DOUBLE_EQ(screen_->searchTableView()->frame().height(), 80);
    // Below the rows the page is within reach: a tap on the body ends the recipient.
    tapBody();
    EXPECT_TRUE(screen_->searchTableView()->isHidden());
    EXPECT_TRUE(screen_->pageView()->scrollEnabled);
    // "zhang" is no address, so it stays in the To field when the body takes the keyboard. The
    // letter typed next must go to the body and not be added to it.
    EXPECT_EQ(to.text(), "zhang");
    ASSERT_TRUE(ui::drive::typeText(*window_, "x"));
    EXPECT_EQ(to.text(), "zhang");
    // The signature contains no "x", so finding one proves that the letter arrived in the body.
    EXPECT_NE(screen_->bodyView()->text().find('x'), std::string::npos);
}

// A reply addresses the sender and brings no attachments, though the source has two. A forward has
// no recipients and offers both. The sender is "Alice" in the message, but the token shows the
// name the contacts store has for that address.
TEST_F(JTMessageEditVCTest, ReplyAndForwardPrefillTheHeader)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    ASSERT_TRUE(
        store->updateLocalContactData({ colleague("1", "艾丽丝", "AiLiSi", "alice@orbalt.test") }));
    open(sourced(Kind::Reply));
    EXPECT_EQ(screen_->title(), "回复邮件");
    EXPECT_EQ(tokenTitles(Row::To), std::vector<std::string> { "艾丽丝" });
    EXPECT_EQ(screen_->titleTextField()->text(), "回复：Plans");
    EXPECT_FALSE(screen_->attachmentBtn());

    open(sourced(Kind::Forward));
    EXPECT_EQ(screen_->title(), "转发邮件");
    EXPECT_TRUE(screen_->tagButtons(Row::To).empty());
    EXPECT_EQ(screen_->titleTextField()->text(), "转发：Plans");
    ASSERT_TRUE(screen_->attachmentBtn());
    EXPECT_EQ(screen_->attachmentBtn()->currentTitle(), "2个附件");
}

// The picker works on the composer's list itself and hands nothing back on closing, so each tick
// shows at once in the count on the composer's button.
TEST_F(JTMessageEditVCTest, PickerTicksTheComposersOwnList)
{
    open(sourced(Kind::Forward));
    ASSERT_TRUE(ui::drive::tap(*screen_->attachmentBtn()));
    // Time for the push to finish, so that the picker is the top controller and its rows can be
    // tapped.
    clock_->runFor(1);
    window_->layoutIfNeeded();
    auto picker = std::dynamic_pointer_cast<JTAttachmentListVC>(nav_->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "附件");
    // Compares the pointers, not the contents: an equal copy would fail, since ticks made in it
    // would never reach the composer.
    EXPECT_EQ(picker->selectAttachmentArray(), screen_->selectAttachmentArray());
    auto& table = *picker->attachmentTableView();
    auto first = table.cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel().text(), "report.pdf");
    EXPECT_EQ(first->detailTextLabel().text(), "1.5KB");
    EXPECT_EQ(first->accessoryType, ui::TableViewCellAccessory::Checkmark);
    auto second = table.cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->detailTextLabel().text(), "1.0MB");

    // The cell is looked up again for every tap, because a tick can change the table and a cell
    // kept from before might no longer be the one on screen.
    auto tapRow = [&](long row) {
        window_->layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        clock_->runUntilIdle();
    };
    tapRow(0);
    EXPECT_EQ(screen_->attachmentBtn()->currentTitle(), "1个附件");
    window_->layoutIfNeeded();
    EXPECT_EQ(
        table.cellForRowAtIndexPath({ 0, 0 })->accessoryType, ui::TableViewCellAccessory::None);
    tapRow(1);
    EXPECT_EQ(screen_->attachmentBtn()->currentTitle(), "0个附件");
    // Both parts are off by now, so ticking the first row again leaves a list of one, the part
    // with id "2".
    tapRow(0);
    ASSERT_EQ(screen_->selectAttachmentArray()->size(), 1u);
    EXPECT_EQ(screen_->selectAttachmentArray()->front().partID, "2");

    ASSERT_TRUE(ui::drive::tap(*picker->leftBarButton()));
    clock_->runFor(1);
    EXPECT_EQ(nav_->topViewController(), screen_);
}

TEST_F(JTMessageEditVCTest, PhotoSheetPreviewsThePictureUnderTheBody)
{
    open({});
    // Without a camera.
    device::Camera::resetShared();
    // With no camera available the sheet still opens; it is choosing "拍摄" that is answered with an
    // alert and no preview.
    device::Camera::shared()->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, false);
    screen_->showPhotoSheet();
    ASSERT_TRUE(screen_->photoSheet());
    EXPECT_EQ(screen_->photoSheet()->tag(), 1);
    ASSERT_TRUE(ui::drive::tapButton(*window_, "拍摄"));
    EXPECT_EQ(alertMessage(), "获取不到摄像头，请检查权限设置！");
    EXPECT_FALSE(screen_->photoPreview());
    closeAlert();

    // With one: the picture taken shows below the body and the page grows to it.
    const auto photos = home_.path() / "photos";
    // The scripted camera takes its picture from a folder, so the folder and an image in it must
    // exist before the capture.
    std::filesystem::create_directories(photos);
    auto png = ui::Image(40, 30).encodePNG();
    ASSERT_TRUE(png);
    std::ofstream(photos / "p1.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<long>(png->size()));
    auto camera = device::Camera::shared();
    camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
    camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    camera->setCaptureFolder(photos);
    screen_->showPhotoSheet();
    ASSERT_TRUE(ui::drive::tapButton(*window_, "拍摄"));
    auto preview = screen_->photoPreview();
    ASSERT_TRUE(preview);
    // The preview has a fixed size of 300 by 200 just below the body, whatever the picture
    // measures; this one is 40 by 30.
    EXPECT_EQ(preview->frame(), (ui::Rect { 14, screen_->bodyView()->frame().maxY(), 300, 200 }));
    EXPECT_DOUBLE_EQ(preview->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(screen_->pageView()->contentSize().height, preview->frame().maxY());
    ASSERT_TRUE(preview->image());
    // The width of 40 shows that the image is the one written above and not a placeholder.
    EXPECT_EQ(preview->image()->pixelWidth(), 40);
    EXPECT_TRUE(screen_->attachmentArray().empty());  // shown only, never attached
    // The camera is shared by the whole process and TearDown does not touch it, so its settings
    // are dropped here.
    device::Camera::resetShared();
}

// Checks the picker's helper functions on plain values, so it needs no window, clock or signed-in
// user and does without the fixture.
TEST(AttachmentChoiceTest, SizesIconsAndToggling)
{
    struct SizeCase {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit depends on the byte count and not on the rounded figure: 1048575 is still below
    // 1048576, so it is written in KB, and 1023.999 rounds to "1024.0KB". The last case is 10 *
    // 1048576 plus half of 1048576, hence "10.5MB".
    for (const SizeCase& c :
        { SizeCase { 0, "0.0KB" }, SizeCase { 1536, "1.5KB" }, SizeCase { 1048575, "1024.0KB" },
            SizeCase { 1048576, "1.0MB" }, SizeCase { 10 * 1048576 + 524288, "10.5MB" } }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(mailcompose::attachmentSizeText(c.bytes), c.text);
    }
    struct IconCase {
        const char* name;
        const char* icon;
    };
    // An extension matches in the spellings listed for it and not regardless of case: "pdf" and
    // "PDF" have an icon while "Pdf" gets the general one. So do "jpeg" and a name with no
    // extension.
    for (const IconCase& c : { IconCase { "a.pdf", "pdf" }, IconCase { "a.PDF", "pdf" },
             IconCase { "a.Pdf", "mail_icon_not-accessory" }, IconCase { "a.txt", "txt" },
             IconCase { "a.xlsx", "excel" }, IconCase { "a.ppt", "ppt" },
             IconCase { "a.docx", "doc" }, IconCase { "a.zip", "zip" }, IconCase { "a.rar", "rar" },
             IconCase { "a.png", "pic" }, IconCase { "a.jpg", "pic" },
             IconCase { "a.jpeg", "mail_icon_not-accessory" },
             IconCase { "", "mail_icon_not-accessory" } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mailcompose::attachmentIconName(c.name), c.icon);
    }
    struct NameCase {
        const char* in;
        const char* out;
    };
    // Only the last component of a path is kept, with both slash and backslash as separators. When
    // that component is ".." the result is empty, so callers must expect an empty name.
    for (const NameCase& c : { NameCase { "附件.txt", "附件.txt" },
             NameCase { "../../x.bin", "x.bin" }, NameCase { "C:\\temp\\y.doc", "y.doc" },
             NameCase { "dir/..", "" }, NameCase { "", "" } }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(mailcompose::attachmentName(c.in), c.out);
    }
    mail::Part a, b;
    a.partID = "2";
    b.partID = "3";
    std::vector<mail::Part> chosen { a, b };
    // The return value tells whether the part is chosen after the call. The two parts differ in
    // partID alone, so that is what identifies them: `a` is taken out, then put back at the end,
    // giving "3", "2".
    EXPECT_FALSE(mailcompose::toggleChosen(chosen, a));
    EXPECT_TRUE(mailcompose::toggleChosen(chosen, a));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].partID, "2");  // ticked twice: the same parts, that one now last
}

// Takes the sheet's three ways out in turn. Saving an untouched mail is refused with an alert and
// cancelling changes nothing, so the same composer serves until deleting finally closes it.
TEST_F(JTMessageEditVCTest, LeaveSheetDeletesOrRefusesAnEmptyDraft)
{
    open({});
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(screen_->leaveSheet());
    auto& sheet = *screen_->leaveSheet();
    EXPECT_EQ(sheet.buttonTitleAtIndex(sheet.destructiveButtonIndex()), "删除草稿");
    EXPECT_EQ(sheet.buttonTitleAtIndex(sheet.cancelButtonIndex()), "取消");
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    clock_->runUntilIdle();
    EXPECT_EQ(alertMessage(), "没有任何编辑");
    EXPECT_EQ(nav_->topViewController(), screen_);
    closeAlert();

    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "取消"));
    clock_->runUntilIdle();
    EXPECT_EQ(nav_->topViewController(), screen_);

    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    // Noted before the deletion starts, as the reference for seeing the page move down.
    const double top = screen_->view()->center().y;
    ASSERT_TRUE(ui::drive::tapButton(*window_, "删除草稿"));
    // The page slides down for 0.4 s, then the screen goes.
    clock_->runFor(0.2);
    EXPECT_EQ(nav_->topViewController(), screen_);
    // Reads the position the animation has reached at this moment. After 0.2 s it is under way and
    // the composer is still on the stack; the further 0.3 s make 0.5 s, past the end of the slide.
    EXPECT_GT(screen_->view()->presentationCenter(clock_->now()).y, top);
    clock_->runFor(0.3);
    EXPECT_NE(nav_->topViewController(), screen_);
}

}  // namespace
