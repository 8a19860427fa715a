/*
 * Follows a mail through the composer's models without any window. A request and its source
 * message become a pre-fill of recipients, subject and attachments; the recipient rows then check
 * and hold addresses along with a backspace selection; the body lives as styled runs that convert
 * from and to HTML; and at the end these are put together into an outgoing message or a draft.
 * Letter case is ignored wherever mailboxes are compared, and the address check decides what may
 * enter a row. The tests share no state: the helpers build a fresh message and request on each
 * call.
 */
#include "app/UI/Mail_Nav/model/ComposerOutgoing.h"
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"
#include "app/UI/Mail_Nav/model/ComposerRecipients.h"
#include "app/UI/Mail_Nav/model/MailAddressCheck.h"
#include "app/UI/Mail_Nav/model/MailBodyDocument.h"

#include "platform/mail/MailError.h"
#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mailcompose {
namespace {

using Kind = MailComposeRequest::Kind;

// Drops the display names so that address lists compare as plain strings. Order and repeats are
// kept, so the comparisons check these as well.
std::vector<std::string> mailboxes(const std::vector<mail::Address>& list)
{
    std::vector<std::string> out;
    for (const mail::Address& a : list)
        out.push_back(a.mailbox);
    return out;
}

// Address check ---------------------------------------------------------------------------------

TEST(MailAddressCheckTest, AcceptsWholeAddressesWithLastLabelsOfTwoOrMoreLetters)
{
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case& c : {
             Case { "alice@orbalt.test", true },
             Case { "A.B_c%d+e-f@Mail.Example.COM", true },
             Case { "x@y.museum", true },  // five letters and more
             Case { "x@y.co", true },
             Case { "x@y.c", false },
             Case { "x@y.c0m", false },
             Case { "x@y", false },
             Case { "@y.com", false },
             Case { "x@.com", false },
             Case { "x y@y.com", false },
             Case { " x@y.com", false },  // the caller trims
             Case { "x@y.com ", false },
             Case { "x@@y.com", false },
             Case { "x@y@z.com", false },
             Case { "张@y.com", false },
             Case { "", false },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidMailAddress(c.text), c.valid);
    }
    // Trimming removes tabs and line breaks as well as spaces. It is a step apart from the check,
    // which rejects untrimmed text.
    EXPECT_EQ(trimmedAddress(" \talice@orbalt.test \n"), "alice@orbalt.test");
}

TEST(MailAddressCheckTest, MailboxesMatchWithoutRegardToLetterCase)
{
    EXPECT_TRUE(sameMailbox("Bob@Orbalt.Test", "bob@orbalt.test"));
    EXPECT_FALSE(sameMailbox("wangli@a.com", "li@a.com"));
    EXPECT_FALSE(sameMailbox("li@a.com", "li@a.co"));
}

// Tokens ----------------------------------------------------------------------------------------

TEST(ComposerRecipientsTest, ReturnChecksTrimsAndIgnoresDuplicates)
{
    ComposerRecipients r;
    // Rejected text adds no token; the row's content, compared further down, holds only the
    // address that was accepted.
    EXPECT_EQ(r.commitText(RecipientRow::To, "not an address"), ReturnResult::Invalid);
    EXPECT_EQ(r.commitText(RecipientRow::To, ""), ReturnResult::Invalid);
    EXPECT_EQ(r.commitText(RecipientRow::To, " alice@orbalt.test "), ReturnResult::Added);
    // The repeat is found in spite of its letter case, and the token keeps the spelling it was
    // first entered with.
    EXPECT_EQ(r.commitText(RecipientRow::To, "ALICE@orbalt.test"), ReturnResult::AlreadyThere);
    // Duplicates are looked for within one row only, so the same address may stand in To and Cc at
    // once.
    EXPECT_EQ(r.commitText(RecipientRow::Cc, "alice@orbalt.test"), ReturnResult::Added);
    EXPECT_EQ(
        mailboxes(r.addresses(RecipientRow::To)), std::vector<std::string> { "alice@orbalt.test" });
    EXPECT_EQ(
        mailboxes(r.addresses(RecipientRow::Cc)), std::vector<std::string> { "alice@orbalt.test" });
    EXPECT_TRUE(r.addresses(RecipientRow::Bcc).empty());
    EXPECT_FALSE(r.isEmpty());
}

TEST(ComposerRecipientsTest, BackspaceSelectsThenDeletesAndALetterClearsTheSelection)
{
    // The lists are given in the order To, Cc, Bcc, and each address as display name, then
    // mailbox.
    ComposerRecipients r({ { "", "a@x.com" }, { "", "b@x.com" } }, {}, {});
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::Cc), BackspaceResult::Nothing);

    // Deleting a token takes two backspaces: the first selects the last token, here index 1, and
    // the second removes it. One key press too many after clearing the text therefore costs
    // nothing.
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::To), BackspaceResult::Selected);
    EXPECT_EQ(r.selectedToken(RecipientRow::To), 1u);
    EXPECT_TRUE(r.isHighlighted(RecipientRow::To, 1));
    EXPECT_FALSE(r.isHighlighted(RecipientRow::To, 0));

    // The call names no row. It drops the selection, so the next backspace has to select again and
    // both tokens are still there afterwards.
    r.textChanged();  // a letter typed, then deleted again
    EXPECT_FALSE(r.selectedToken(RecipientRow::To).has_value());
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::To), BackspaceResult::Selected);
    EXPECT_EQ(r.addresses(RecipientRow::To).size(), 2u);

    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::To), BackspaceResult::Removed);
    EXPECT_EQ(mailboxes(r.addresses(RecipientRow::To)), std::vector<std::string> { "a@x.com" });
    // The selection goes with the removed token and does not move on to the one before it, so each
    // token needs its own two presses.
    EXPECT_FALSE(r.selectedToken(RecipientRow::To).has_value());
}

TEST(ComposerRecipientsTest, EndOfEditingUnhighlightsButKeepsTheChoice)
{
    ComposerRecipients r({}, { { "", "a@x.com" }, { "", "b@x.com" } }, {});
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::Cc), BackspaceResult::Selected);
    // Highlight and selection are separate states. Leaving the field clears only the highlight, so
    // the next backspace removes the token at once without selecting it again.
    r.fieldEndedEditing(RecipientRow::Cc);
    EXPECT_FALSE(r.isHighlighted(RecipientRow::Cc, 1));
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::Cc), BackspaceResult::Removed);
    EXPECT_EQ(r.addresses(RecipientRow::Cc).size(), 1u);
}

TEST(ComposerRecipientsTest, AddingClearsTheRowsChoice)
{
    ComposerRecipients r({ { "", "a@x.com" } }, {}, {});
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::To), BackspaceResult::Selected);
    // If the old choice of index 0 outlived the addition, the next backspace would delete a token
    // without showing first which one.
    EXPECT_TRUE(r.addAddress(RecipientRow::To, { "B", "b@x.com" }));
    // The new last token is chosen afresh: the next backspace only selects it.
    EXPECT_EQ(r.backspaceInEmptyField(RecipientRow::To), BackspaceResult::Selected);
    EXPECT_EQ(r.selectedToken(RecipientRow::To), 1u);
}

// People picked for a row: each one's checked address under the name, in the picker's order;
// a missing or malformed address is named back, one already in the row (letter case aside)
// is not added twice, and the other rows stay as they were.
TEST(ComposerRecipientsTest, PickedPeopleJoinTheRowByTheirAddress)
{
    ComposerRecipients r({ { "", "Lina@Chengzi.example" } }, { { "", "c@x.com" } }, {});
    // Of the six people, the first has no address and the third has one without a last label, so
    // both are named back. The fourth matches the token already in the row, and the sixth matches
    // the second, which was trimmed and added earlier in this same call. That leaves two added.
    const auto result = r.addPicked(RecipientRow::To,
        { { "王强", "" }, { "刘洋", " liuyang@lanhai.example " }, { "陈静", "chenjing@nowhere" },
            { "李娜", "lina@chengzi.example" }, { "赵磊", "zhaolei@chengzi.example" },
            { "刘洋", "liuyang@lanhai.example" } });
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(result.withoutAddress, (std::vector<std::string> { "王强", "陈静" }));
    std::vector<std::string> shown;
    // The token that was there first keeps its missing display name, although the picked duplicate
    // had one. Its line therefore starts with a space.
    for (const auto& a : r.addresses(RecipientRow::To))
        shown.push_back(a.displayName + " <" + a.mailbox + ">");
    EXPECT_EQ(shown,
        (std::vector<std::string> { " <Lina@Chengzi.example>", "刘洋 <liuyang@lanhai.example>",
            "赵磊 <zhaolei@chengzi.example>" }));
    EXPECT_EQ(r.addresses(RecipientRow::Cc).size(), 1u);
    EXPECT_TRUE(r.addresses(RecipientRow::Bcc).empty());
    EXPECT_EQ(r.addPicked(RecipientRow::Bcc, {}).added, 0u);
}

TEST(ComposerRecipientsTest, TagsNameTheRowAndIndex)
{
    ComposerRecipients r({ { "", "a@x.com" } }, { { "", "c@x.com" } }, { { "", "d@x.com" } });
    // A tag is the row's base plus the token's index, with the bases 256 apart: 512 for To, 768
    // for Cc and 1024 for Bcc, so Cc index 3 gives 768 + 3 = 771. An index of 256 or more would
    // run into the next row's tags.
    EXPECT_EQ(ComposerRecipients::tagFor(RecipientRow::To, 0), 512);
    EXPECT_EQ(ComposerRecipients::tagFor(RecipientRow::Cc, 3), 771);
    EXPECT_EQ(ComposerRecipients::tagFor(RecipientRow::Bcc, 0), 1024);
    EXPECT_EQ(r.addressForTag(512)->mailbox, "a@x.com");
    EXPECT_EQ(r.addressForTag(768)->mailbox, "c@x.com");
    EXPECT_EQ(r.addressForTag(1024)->mailbox, "d@x.com");
    // 513 means index 1 in To, which has a single token. 0, 255 and 256 lie below the first row's
    // base, and 1280 is one step of 256 past that of Bcc.
    for (int tag : { 0, 255, 256, 513, 1280, 4096 }) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(r.addressForTag(tag).has_value());
    }
}

TEST(ComposerRecipientsTest, TokenTitles)
{
    // An empty result means that the mailbox belongs to no colleague, and the title falls back to
    // the address's own data.
    auto colleague = [](const std::string& mailbox) {
        return mailbox == "li@orbalt.test" ? std::string("李四") : std::string();
    };
    struct Case {
        mail::Address address;
        const char* title;
    };
    // The title is chosen in a fixed order: the user's own mailbox, then the colleague's name,
    // then the display name, then the mailbox. The colleague's name thus wins over the Someone
    // that the mail carries.
    for (const Case& c : {
             Case { { "Bob", "bob@orbalt.test" }, "我" },
             Case { { "", "BOB@Orbalt.test" }, "我" },
             Case { { "", "xbob@orbalt.test" }, "xbob@orbalt.test" },  // contains, is not
             Case { { "Someone", "li@orbalt.test" }, "李四" },
             Case { { "Carol", "carol@orbalt.test" }, "Carol" },
             Case { { "", "carol@orbalt.test" }, "carol@orbalt.test" },
         }) {
        SCOPED_TRACE(c.address.mailbox);
        EXPECT_EQ(tokenTitle(c.address, "bob@orbalt.test", colleague), c.title);
    }
}

// Pre-fill --------------------------------------------------------------------------------------

mail::ImapMessage sourceMessage()
{
    // The rows hold the awkward cases on purpose: the user's own address in two spellings, the
    // sender again among the recipients, one mailbox in both To and Cc, and two entries that fail
    // the address check. Tests that need plain rows overwrite them.
    mail::ImapMessage m;
    m.uid = 7;
    m.header.from = mail::Address { "Alice", "alice@orbalt.test" };
    m.header.to = { { "Bob", "Bob@Orbalt.test" }, { "", "carol@orbalt.test" },
        { "", "alice@orbalt.test" }, { "", "Undisclosed recipients" }, { "", "long@label.museum" },
        { "", "bad@label.c" } };
    m.header.cc
        = { { "", "dave@orbalt.test" }, { "", "CAROL@orbalt.test" }, { "", "bob@orbalt.test" } };
    m.header.bcc = { { "", "eve@orbalt.test" } };
    m.header.subject = "回复：Plans";
    m.header.date = 1700000000;  // 2023-11-14 22:13:20 UTC
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    mail::Part body;
    body.partID = "1";
    body.mimeType = "text/html";
    mail::Part file;
    file.partID = "2";
    file.mimeType = "application/pdf";
    file.filename = "a.pdf";
    file.isAttachment = true;
    // The list takes copies, so the two parts have to be filled in before this point.
    m.mainPart.children = { body, file };
    return m;
}

MailComposeRequest request(Kind kind)
{
    MailComposeRequest r;
    r.kind = kind;
    r.userName = "bob@orbalt.test";
    r.folderPath = "INBOX";
    // The source message is attached for every kind, New included, so the New case also shows that
    // its content is ignored there.
    r.message = sourceMessage();
    return r;
}

TEST(ComposerPrefillTest, RecipientsSubjectAndTitleByKind)
{
    using Strings = std::vector<std::string>;
    struct Case {
        Kind kind;
        const char* title;
        Strings to, cc, bcc;
        const char* subject;
        std::size_t attachments;
        bool quotes;
    };
    // In ReplyAll the sender comes first, then the To row without the user, the repeated sender
    // and the two malformed entries. From Cc only dave is left, since CAROL is already in To. A
    // draft keeps the user's address and the repeat in Cc as they were, but still loses the
    // malformed entries. The subject's prefix is added even when one is already there.
    for (const Case& c : {
             Case { Kind::Reply, "回复邮件", { "alice@orbalt.test" }, {}, {}, "回复：回复：Plans",
                 0, true },
             // Own address in any case left out; each mailbox once over both rows.
             Case { Kind::ReplyAll, "回复全部",
                 { "alice@orbalt.test", "carol@orbalt.test", "long@label.museum" },
                 { "dave@orbalt.test" }, {}, "回复：回复：Plans", 0, true },
             Case { Kind::Forward, "转发邮件", {}, {}, {}, "转发：回复：Plans", 1, true },
             Case { Kind::Draft, "编辑邮件",
                 { "Bob@Orbalt.test", "carol@orbalt.test", "alice@orbalt.test",
                     "long@label.museum" },
                 { "dave@orbalt.test", "CAROL@orbalt.test", "bob@orbalt.test" },
                 { "eve@orbalt.test" }, "回复：Plans", 1, false },
             Case { Kind::New, "新建邮件", {}, {}, {}, "", 0, false },
         }) {
        SCOPED_TRACE(c.title);
        ComposerPrefill p = makePrefill(request(c.kind));
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(mailboxes(p.to), c.to);
        EXPECT_EQ(mailboxes(p.cc), c.cc);
        EXPECT_EQ(mailboxes(p.bcc), c.bcc);
        EXPECT_EQ(p.subject, c.subject);
        EXPECT_EQ(p.attachments.size(), c.attachments);
        EXPECT_EQ(p.quotesBody, c.quotes);
        // Loading and quoting are separate flags: a draft loads its old body for further editing
        // but does not quote it.
        EXPECT_EQ(p.loadsBody, c.kind != Kind::New);
    }
}

TEST(ComposerPrefillTest, ReplyToABadSenderStartsEmpty)
{
    MailComposeRequest r = request(Kind::Reply);
    // The one-letter last label fails the address check, and a sender that fails it is left out
    // instead of becoming a token that cannot be sent to. The second sender differs only in its
    // host.
    r.message.header.from = mail::Address { "X", "x@host.c" };
    EXPECT_TRUE(makePrefill(r).to.empty());
    r.message.header.from = mail::Address { "X", "x@host.museum" };
    EXPECT_EQ(mailboxes(makePrefill(r).to), std::vector<std::string> { "x@host.museum" });
}

TEST(ComposerPrefillTest, NewMailKeepsTheGivenAddress)
{
    // The kind is left at its default, and the given address must come through without any source
    // message to load.
    MailComposeRequest r;
    r.userName = "bob@orbalt.test";
    r.to = { "li@orbalt.test" };
    ComposerPrefill p = makePrefill(r);
    EXPECT_EQ(mailboxes(p.to), std::vector<std::string> { "li@orbalt.test" });
    EXPECT_FALSE(p.loadsBody);
    // The line breaks are part of the signature's text. The quote header starts with the same
    // text, and the test for an untouched mail compares against the signature exactly.
    EXPECT_EQ(signatureDocument().text(), "\n\n\n发自「Orbalt」客户端\n\n");
}

TEST(ComposerPrefillTest, BodyHtmlIsDeclaredUtf8)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The gb2312 name is replaced throughout the text, even in visible words after the head. Where
    // no charset is declared, a meta tag goes in directly after the head's start tag. Another
    // charset, or a page without a head, is left alone.
    for (const Case& c : {
             Case { "<head><meta charset=gb2312></head>a charset=gb2312",
                 "<head><meta charset=utf-8></head>a charset=utf-8" },
             Case { "<html><head></head><body>x</body></html>",
                 "<html><head><meta content=\"text/html; charset=utf-8;\" "
                 "http-equiv=\"Content-Type\" /></head><body>x</body></html>" },
             Case { "<head><meta charset=latin1></head>", "<head><meta charset=latin1></head>" },
             Case { "<p>no head</p>", "<p>no head</p>" },
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(preparedBodyHtml(c.in), c.out);
    }
}

// The body for editing is what the parser renders for the message's text, without the lines
// the rendering adds for its attachments, whatever they are; the message's own text stays,
// also when it mentions an attachment.
TEST(ComposerPrefillTest, EditableBodyLeavesTheAttachmentLinesOut)
{
    // Builds a real message and parses it again, so that the part tree and the rendering checked
    // below come from the same data.
    auto build = [](const std::string& html, const std::vector<std::string>& files, bool embedded) {
        mail::MessageBuilder b;
        b.header.subject = "minutes";
        b.htmlBody = html;
        for (const std::string& name : files)
            b.attachments.push_back({ name, "text/plain", "data of " + name, "", false });
        std::string data = b.data();
        if (embedded) {
            // A forwarded message as an attachment of its own.
            mail::MessageBuilder outer;
            // The outer message gets the same text, so the check for c.html holds for it too; the
            // inner message travels only as attachment data.
            outer.htmlBody = html;
            outer.attachments.push_back({ "fwd.eml", "message/rfc822", data, "", false });
            data = outer.data();
        }
        auto parsed = mail::MessageParser::parse(data);
        // An ASSERT macro does not compile in a lambda that returns a value, hence EXPECT.
        EXPECT_TRUE(parsed.ok());
        return std::move(parsed.value());
    };
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> files;
        bool embedded;
    };
    for (const Case& c : std::vector<Case> { { "NoAttachment", "<p>See you</p>", {}, false },
             { "One", "<p>Read minutes.txt</p>", { "minutes.txt" }, false },
             { "Six", "<p>All six</p>", { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt" },
                 false },
             { "EmbeddedMessage", "<p>Forwarded</p>", {}, true } }) {
        SCOPED_TRACE(c.name);
        mail::MessageParser parser = build(c.html, c.files, c.embedded);
        const std::string rendering = parser.htmlBodyRendering();
        // The part tree tells the function which attachment lines to expect at the end of the
        // rendering, so both must come from the same message.
        const std::string body = mailcompose::editableBodyHtml(rendering, parser.mainPart());
        EXPECT_NE(body.find(c.html), std::string::npos) << body;
        EXPECT_EQ(body.find("<hr/>"), std::string::npos) << body;
        // The search includes the dash that starts a list line. In the case named One the mail's
        // own text mentions minutes.txt, and a search for the bare name would find that and fail.
        for (const std::string& name : c.files)
            EXPECT_EQ(body.find("- " + name), std::string::npos) << body;
        EXPECT_EQ(body.find("- fwd.eml"), std::string::npos) << body;
        // The body must be a prefix of the rendering: the end is cut off, and nothing before it is
        // rewritten.
        EXPECT_EQ(rendering.starts_with(body), true);
    }
    // A rendering that does not end with the list (another renderer's) is kept whole.
    mail::MessageParser parser = build("<p>x</p>", { "minutes.txt" }, false);
    EXPECT_EQ(mailcompose::editableBodyHtml("<p>other</p>", parser.mainPart()), "<p>other</p>");
}

TEST(ComposerPrefillTest, QuoteHeaderTextAndColours)
{
    // The rows are replaced by clean ones, as this test is about the layout of the lines and not
    // about filtering.
    mail::ImapMessage m = sourceMessage();
    m.header.to = { { "Bob", "bob@orbalt.test" }, { "", "carol@orbalt.test" } };
    m.header.cc = { { "", "dave@orbalt.test" } };
    // The date is shown in the given zone: 22:13:20 UTC plus eight hours is 06:13:20 on the
    // following day.
    MailBodyDocument q = quoteHeader(m, "Asia/Shanghai");
    // Each recipient is shown by display name, or by mailbox if there is none, and is followed by
    // a semicolon and a space, the last one too.
    EXPECT_EQ(q.text(),
        "\n\n\n发自「Orbalt」客户端\n\n--------------------原始邮件--------------------\n\n"
        "发件人: Alice\n收件人: Bob; carol@orbalt.test; \n抄送人: dave@orbalt.test; \n"
        "时间: 2023-11-15 06:13:20\n主题: 回复：Plans\n");
    // The values alone are blue; the five lines are grey behind; the signature is plain.
    for (const BodyRun& r : q.runs()) {
        SCOPED_TRACE(r.text);
        // Only the values carry a colour of their own, so its presence tells a value from a label.
        bool isValue = r.style.color.has_value();
        // The signature is recognised by its three leading line breaks. It has to be a run of its
        // own, because a run has one background for all its text.
        if (r.text.starts_with("\n\n\n")) {
            EXPECT_FALSE(r.background.has_value());
        } else {
            EXPECT_EQ(r.background, kQuoteBackground);
        }
        if (isValue) {
            EXPECT_EQ(*r.style.color, kQuoteValueColor);
        }
    }
    ui::AttributedString s = q.attributedString(ui::Font::system(20));
    // The attributed string is indexed in UTF-16 units but find counts UTF-8 bytes, so the text
    // before the match is measured again. Each Chinese character here is three bytes but one unit;
    // a byte offset would point too far on.
    std::size_t alice = foundation::utf16Length(q.text().substr(0, q.text().find("Alice")));
    std::size_t label = foundation::utf16Length(q.text().substr(0, q.text().find("发件人")));
    EXPECT_EQ(s.colorAt(alice), ui::Color::hex(kQuoteValueColor));
    EXPECT_FALSE(s.colorAt(label).has_value());
    EXPECT_EQ(s.backgroundColorAt(label), ui::Color::hex(kQuoteBackground));
    EXPECT_FALSE(s.backgroundColorAt(0).has_value());

    // Without Cc recipients the whole line is left out, label included.
    m.header.cc.clear();
    EXPECT_EQ(quoteHeader(m, "UTC").text().find("抄送人"), std::string::npos);
}

// Body ------------------------------------------------------------------------------------------

TEST(MailBodyDocumentTest, TypedTextTakesTheStyleBeforeIt)
{
    MailBodyDocument d = MailBodyDocument::fromHtml("<p>plain <b>bold</b><u>under</u></p>");
    ASSERT_GE(d.runs().size(), 3u);
    // The range is a start and a length, so a length of 0 inserts. The text reads "plain
    // boldunder", with bold at 6 to 9, and index 8 falls between "bo" and "ld".
    d.replace({ 8, 0 }, "ER");  // inside "bold"
    d.replace({ d.length(), 0 }, "!");  // after "under"
    d.replace({ 0, 0 }, "X");  // at the start: the first run's style
    EXPECT_EQ(d.text(),
        "Xplain boERld"
        "under!");
    std::vector<BodyRun> runs = d.runs();
    // Still three runs: inserted text joins the run whose style it takes instead of starting a new
    // one. The ASSERT also guards the indexing below.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Xplain ");
    EXPECT_EQ(runs[1].text, "boERld");
    EXPECT_TRUE(runs[1].style.bold);
    EXPECT_EQ(runs[2].text, "under!");
    EXPECT_TRUE(runs[2].style.underline);
}

TEST(MailBodyDocumentTest, ReplacingAcrossRunsKeepsBothEnds)
{
    mail::TextStyle bold, italic;
    bold.bold = true;
    italic.italic = true;
    MailBodyDocument d({ BodyRun { "汉字ab", {}, std::nullopt },
        BodyRun { "cd", bold, std::nullopt }, BodyRun { "ef", italic, std::nullopt } });
    // Units 1 to 4 are 字, a, b and c, so the range ends inside the bold run. The new Z takes the
    // first run's style, the bold run keeps its d, and the italic run is untouched.
    d.replace({ 1, 4 }, "Z");  // "字abc" by UTF-16 units
    EXPECT_EQ(d.text(), "汉Zdef");
    ASSERT_EQ(d.runs().size(), 3u);
    EXPECT_EQ(d.runs()[0].text, "汉Z");
    EXPECT_EQ(d.runs()[1].text, "d");
    d.replace({ 0, 100 }, "");  // clamped: everything goes
    EXPECT_EQ(d.text(), "");
    // A start past the end is pulled back to the end, here 0, as the document is empty by now.
    d.replace({ 5, 0 }, "new");
    EXPECT_EQ(d.text(), "new");
}

TEST(MailBodyDocumentTest, HtmlRoundTripKeepsStylesAndBreaks)
{
    MailBodyDocument d = MailBodyDocument::fromHtml(
        "<p>a<br><b>b</b> <i>c</i> <u>d</u> <span style=\"color:#ff0000;font-size:30px\">e</span> "
        "<a href=\"https://x.test/\">f</a></p>");
    MailBodyDocument back = MailBodyDocument::fromHtml(d.html());
    // The runs are compared and not the HTML, since the markup written out may differ from the
    // markup read while meaning the same.
    EXPECT_EQ(back.runs(), d.runs());
    EXPECT_NE(d.text().find("a\nb"), std::string::npos);
    ui::AttributedString s = d.attributedString(ui::Font::system(20));
    const std::string text = d.text();
    // This text is plain ASCII, so byte offsets and UTF-16 indexes agree and no conversion is
    // needed.
    std::size_t f = text.rfind('f');
    std::size_t e = text.rfind('e');
    ASSERT_NE(f, std::string::npos);
    // The source does not underline the link; its underline comes from being a link, while the
    // coloured span next to it gets none.
    EXPECT_TRUE(s.isUnderlinedAt(f));  // the link
    EXPECT_FALSE(s.isUnderlinedAt(e));
    EXPECT_EQ(s.colorAt(e), ui::Color::hex(0xff0000));
    // A size given in the HTML wins over the base font of 20 that was passed in.
    EXPECT_EQ(s.fontAt(e)->pointSize(), 30);
}

// Sending and saving ----------------------------------------------------------------------------

TEST(ComposerOutgoingTest, MessageFieldsForSendAndDraft)
{
    ComposerRecipients r({ { "", "alice@orbalt.test" } }, {}, { { "", "eve@orbalt.test" } });
    mail::Attachment a;
    a.filename = "a.txt";
    a.data = "x";
    // The recipients are passed by pointer and not copied here, so they must stay alive until the
    // message is built.
    OutgoingMail out { "bob@orbalt.test", &r, "", "<p>hi</p>", { a } };
    mail::MessageBuilder sent = buildMessage(out, false);
    ASSERT_TRUE(sent.header.from);
    EXPECT_EQ(sent.header.from->mailbox, "bob@orbalt.test");
    // A mail without a subject gets this fixed text when it is sent.
    EXPECT_EQ(sent.header.subject, "(无主题)");
    // Bcc stays in the builder's header next to the other recipients.
    EXPECT_EQ(mailboxes(sent.header.bcc), std::vector<std::string> { "eve@orbalt.test" });
    EXPECT_TRUE(sent.header.cc.empty());
    EXPECT_EQ(sent.attachments.size(), 1u);
    EXPECT_TRUE(sent.header.inReplyTo.empty());
    // The same input builds both messages and only the flag differs: the draft is saved without a
    // sender, while the body is carried over as it is.
    mail::MessageBuilder draft = buildMessage(out, true);
    EXPECT_FALSE(draft.header.from);
    EXPECT_EQ(draft.htmlBody, "<p>hi</p>");
}

TEST(ComposerOutgoingTest, UntouchedNewMailAndFailureTexts)
{
    ComposerRecipients none;
    ComposerRecipients one({}, {}, { { "", "eve@orbalt.test" } });
    // A new mail counts as untouched only if no row has a recipient, the subject is empty and the
    // body is exactly the signature. Each line below breaks one of these, the first with an
    // address in Bcc alone.
    EXPECT_TRUE(isUntouchedNewMail(none, "", kSignatureText));
    EXPECT_FALSE(isUntouchedNewMail(one, "", kSignatureText));
    EXPECT_FALSE(isUntouchedNewMail(none, "s", kSignatureText));
    EXPECT_FALSE(isUntouchedNewMail(none, "", std::string(kSignatureText) + "x"));
    // Only the refusal of the message has a text of its own; the other two codes share the general
    // one. The error's own message, here "no", is not shown to the user.
    EXPECT_EQ(sendFailureText(mail::makeError(mail::ErrorCode::SendMessageNotAllowed, "no")),
        "该邮箱地址不存在！");
    EXPECT_EQ(sendFailureText(mail::makeError(mail::ErrorCode::SendMessage, "no")), "发送失败!");
    EXPECT_EQ(sendFailureText(mail::makeError(mail::ErrorCode::Connection, "no")), "发送失败!");
}

}  // namespace
}  // namespace mailcompose
