// The composer and its attachment picker opened by name over the fixture account: a new mail,
// a reply and a forward of a message the fixture's cache holds (body and attachments), tokens
// wrapped with one chosen, colleague suggestions, and the picker. No server is needed.
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/Mail_Nav/JTAttachmentListVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTProfile.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/mail/MessageParser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using Kind = MailComposeRequest::Kind;
using Row = mailcompose::RecipientRow;

// sourceMessage() lists the mail under this UID and prepareSource() stores its raw body under it.
// Both have to use the same number, or the composer would look for the body of a message the cache
// doesn't hold.
constexpr std::uint32_t kSourceUid = 9001;

// A colleague's mail with a Cc, an HTML body and two attachments.
std::string sourceData()
{
    // Mail lines end in CRLF, so the lambda adds it to each one. A call with an empty string
    // therefore writes the blank line that closes a header block.
    const std::string crlf = "\r\n";
    std::string m;
    auto line = [&](const std::string& l) { m += l + crlf; };
    // Header fields stay ASCII, so the Chinese names and the subject travel as UTF-8 encoded words
    // in base64.
    line("From: =?UTF-8?B?5p2O5aic?= <lina@orbalt.test>");  // 李娜
    line("To: bob@orbalt.test, =?UTF-8?B?546L5by6?= <wangqiang@orbalt.test>");  // 王强
    line("Cc: chenjing@orbalt.test");
    line("Subject: =?UTF-8?B?5ZGo5LqU55qE5Y+R5biD5Lya5a6J5o6S?=");  // 周五的发布会安排
    line("Date: Fri, 11 Dec 2026 09:30:00 +0800");
    line("Message-ID: <launch-plan@orbalt.test>");
    line("MIME-Version: 1.0");
    // The boundary named here has to match the "--outer" lines below. They cut the body into three
    // parts side by side: the HTML text, the PDF and the picture.
    line("Content-Type: multipart/mixed; boundary=\"outer\"");
    line("");
    line("--outer");
    line("Content-Type: text/html; charset=utf-8");
    line("Content-Transfer-Encoding: 8bit");
    line("");
    // The Chinese text stands here as raw UTF-8, which agrees with the charset and the 8bit
    // encoding declared just above it.
    line("<html><head></head><body><p>各位好，</p><p>周五下午两点在<b>一号会议室</b>彩排，"
         "请提前十分钟到场。议程见附件。</p><p>李娜</p></body></html>");
    line("--outer");
    line("Content-Type: application/pdf; name=\"agenda.pdf\"");
    line("Content-Disposition: attachment; filename=\"agenda.pdf\"");
    line("Content-Transfer-Encoding: base64");
    line("");
    line("JVBERi0xLjQKJcOkw7zDtsOfCg==");
    line("--outer");
    line("Content-Type: image/jpeg; name=\"stage.jpg\"");
    line("Content-Disposition: attachment; filename=\"stage.jpg\"");
    line("Content-Transfer-Encoding: base64");
    line("");
    line("/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA==");
    // The two trailing hyphens mark the end of the multipart. Another part has to be added before
    // this line.
    line("--outer--");
    return m;
}

// The source as the cache lists it; nullopt when it cannot be read.
std::optional<mail::ImapMessage> sourceMessage()
{
    // This is the same text that prepareSource() stores as the body, so the listed header, part
    // tree and size can't drift from what the composer later reads.
    const std::string data = sourceData();
    auto parsed = mail::MessageParser::parse(data);
    if (!parsed.ok())
        return std::nullopt;
    // The parser supplies only the header and the part tree. UID, UIDVALIDITY, flags and size are
    // what an IMAP server reports beside a message, so they are filled in by hand.
    mail::ImapMessage m;
    m.uid = kSourceUid;
    // A UID means something only together with its folder's UIDVALIDITY, so the message carries
    // the fixture's value.
    m.uidValidity = mailfixture::kUidValidity;
    m.flags = mail::MessageFlagSeen;
    m.size = static_cast<std::uint32_t>(data.size());
    m.header = parsed.value().header();
    // The loop below visits direct children only, which is enough because the source is one flat
    // multipart with no nested one.
    m.mainPart = parsed.value().mainPart();
    // A listing reports each part's size; the parser keeps the bytes instead.
    for (mail::Part& part : m.mainPart.children) {
        // A size that is already set is kept, and a part without bytes stays at 0.
        if (part.size == 0 && part.data)
            part.size = part.data->size();
    }
    return m;
}

// The fixture account with the source and its body in INBOX, and the engine's check of the
// account done, so the composer reads the body from the cache.
std::optional<mail::ImapMessage> prepareSource()
{
    // The fixture comes first because the store and the engine session below both work on its
    // account. If it fails, the caller gets no message.
    if (!mailfixture::prepare())
        return std::nullopt;
    auto message = sourceMessage();
    if (!message)
        return std::nullopt;
    // A store that can't be opened doesn't stop the function: the message is still returned, only
    // without a cached listing or body behind it.
    if (auto store = mailfixture::openStore()) {
        store->insertMessages("INBOX", { *message });
        store->insertBody(mailcache::BodyKind::Message, "INBOX", kSourceUid, sourceData());
    }
    // A session is asked for only when bob has none yet. The wait is bounded and its result is
    // dropped, so a check that never finishes delays the screen but doesn't prevent it.
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->hasSession(mailfixture::kUserName)) {
        (void)engine->creatSession(mailfixture::kUserName);
        (void)ScreenRegistry::waitUntil(
            [&] { return engine->hasSession(mailfixture::kUserName); }, 5);
    }
    return message;
}

// Adds five contacts to the local database for the token and suggestion screens. It may be called
// before each of them, since it writes only when a search finds no contact of this domain.
void ensureColleagues()
{
    auto store = JTContactsDatabase::create();
    // One match is enough to skip all five people, so someone added to the list below won't appear
    // in a database that was already filled.
    if (!store || !store->searchLocalContacterWithEmail("orbalt.test", store->corpID()).empty())
        return;
    JTContactsDatabase::Contacts people;
    struct Person {
        const char* id;
        const char* name;
        const char* pinYin;
        const char* email;
    };
    // Three of the five have a pinyin name that begins with "Zhang", so the "zhang" typed by
    // mail-compose-suggestions has several people to match and two to leave out.
    for (const Person& p : { Person { "20001", "张伟", "ZhangWei", "zhangwei@orbalt.test" },
             Person { "20002", "张敏", "ZhangMin", "zhangmin@orbalt.test" },
             Person { "20003", "张静", "ZhangJing", "zhangjing@orbalt.test" },
             Person { "20004", "李娜", "LiNa", "lina@orbalt.test" },
             Person { "20005", "王强", "WangQiang", "wangqiang@orbalt.test" } }) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = p.id;
        // The store gives the corp ID as text while the contact holds a number. std::stoll throws
        // if the text doesn't start with one.
        c->corpID = std::stoll(store->corpID());
        c->name = p.name;
        c->pinYin = p.pinYin;
        c->email = p.email;
        people.push_back(c);
    }
    (void)store->updateLocalContactData(people);
}

// The composer pushed over a mailbox list's place in the mail tab's stack.
std::shared_ptr<JTMessageEditVC> openComposer(ui::Window& window, MailComposeRequest request)
{
    // The account is set here for every caller, so a request needs only its kind, message or
    // recipients.
    request.userName = mailfixture::kUserName;
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("收件箱");
    auto nav = JTMailNavController::create(root);
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    // composerOf() relies on this arrangement: the navigation controller is the window's root and
    // the composer is on top of it.
    window.setRootViewController(nav);
    auto composer = JTMessageEditVC::create(std::move(request));
    nav->pushViewController(composer, false);
    return composer;
}

// The second step of a screen is handed only the window, so it finds the composer again through
// the navigation stack. The result is null when the root is no navigation controller or another
// screen is on top.
std::shared_ptr<JTMessageEditVC> composerOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTMessageEditVC>(nav->topViewController()) : nullptr;
}

// Opens a reply or forward of the fixture's mail. When the source can't be prepared, the request
// keeps its default message and the composer opens all the same.
std::shared_ptr<JTMessageEditVC> openSourced(ui::Window& window, Kind kind)
{
    MailComposeRequest r;
    r.kind = kind;
    r.folderPath = "INBOX";
    if (auto message = prepareSource())
        r.message = *message;
    return openComposer(window, std::move(r));
}

void openTokens(ui::Window& window)
{
    (void)mailfixture::prepare();
    // The contacts are stored before the composer is made, so they are there from its first
    // lookup.
    ensureColleagues();
    MailComposeRequest r;
    // Lina, Wang Qiang and Zhang Min are among the contacts of ensureColleagues(), while the other
    // two addresses are not. Zhang Min comes last, so hers is the token that the backspace
    // chooses.
    r.to = { "lina@orbalt.test", "wangqiang@orbalt.test", "chenjing@orbalt.test",
        "project-announcements@orbalt.test", "zhangmin@orbalt.test" };
    openComposer(window, std::move(r));
}

}  // namespace

// Each entry has a name, a description, a function that opens the screen and, where it isn't null,
// a second one that acts on the opened screen. The lambdas capture nothing, so they can outlive
// this call.
void registerMailComposeScreens(ScreenRegistry& registry)
{
    registry.add({ "mail-compose", "the composer of a new mail with its signature",
        [](ui::Window& window) {
            (void)mailfixture::prepare();
            openComposer(window, {});
        },
        nullptr });
    // The subject being typed: the keyboard up, the recipient rows where they were.
    auto typeSubject = [](ui::Window& window) {
        auto composer = composerOf(window);
        if (!composer)
            return;
        // The layout runs first so that the field is in place before it takes the focus.
        // typeText() names no target: the text goes to the first responder.
        window.layoutIfNeeded();
        window.makeFirstResponder(composer->titleTextField().get());
        window.typeText("周五彩排");
    };
    registry.add({ "mail-compose-subject", "a new mail with its subject being typed",
        [](ui::Window& window) {
            (void)mailfixture::prepare();
            openComposer(window, {});
        },
        typeSubject });
    registry.add({ "mail-compose-forward-subject", "a forward with its subject being typed",
        [](ui::Window& window) { (void)openSourced(window, Kind::Forward); }, typeSubject });
    registry.add({ "mail-compose-reply", "a reply to a colleague's mail: To, subject and the quote",
        [](ui::Window& window) { (void)openSourced(window, Kind::Reply); }, nullptr });
    registry.add({ "mail-compose-forward", "a forward with its attachment button (2个附件)",
        [](ui::Window& window) { (void)openSourced(window, Kind::Forward); }, nullptr });
    registry.add({ "mail-compose-tokens",
        "recipient tokens wrapped over two lines, the last one chosen for deletion",
        [](ui::Window& window) { openTokens(window); },
        [](ui::Window& window) {
            auto composer = composerOf(window);
            if (!composer)
                return;
            window.layoutIfNeeded();
            auto field = composer->textField(Row::To);
            // The backspace goes to whichever field has the focus, so the To field has to take it
            // first.
            window.makeFirstResponder(field.get());
            window.pressBackspace();  // the first press chooses the last token
        } });
    registry.add({ "mail-compose-suggestions", "colleagues suggested for the typed text",
        [](ui::Window& window) {
            (void)mailfixture::prepare();
            ensureColleagues();
            openComposer(window, {});
        },
        [](ui::Window& window) {
            auto composer = composerOf(window);
            if (!composer)
                return;
            window.layoutIfNeeded();
            window.makeFirstResponder(composer->textField(Row::To).get());
            window.typeText("zhang");
        } });
    registry.add({ "mail-attachments", "the attachment picker of a forward, one unticked",
        [](ui::Window& window) {
            auto composer = openSourced(window, Kind::Forward);
            (void)composer->view();  // loads the page and the chosen list
            // The picker isn't returned by this call. It is looked up as the top of the navigation
            // stack, and the last step is skipped when something else is there.
            composer->addAttachmentAction();
            auto nav
                = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
            auto picker = nav
                ? std::dynamic_pointer_cast<JTAttachmentListVC>(nav->topViewController())
                : nullptr;
            if (picker) {
                (void)picker->view();
                // The index path { 0, 1 } is the second row. The source has two attachments, so
                // one tick goes and the other stays. The row is chosen through the delegate
                // method, without a touch.
                picker->didSelectRow(*picker->attachmentTableView(), { 0, 1 });
            }
        },
        nullptr });
}
