// The mailbox list opened by name over the fixture account: the inbox with a mark of every
// kind and previews from the cache, the first load of a folder that never answers, a pull held
// past the trigger, and an empty folder. The list is pushed over the mail home, as a tap on a
// folder does.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"
#include "platform/mail/MessageBuilder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using mailfixture::Server;

constexpr int kInboxMessages = 25;
// 2026-12-13 18:00 UTC; each older message an hour and a quarter earlier.
constexpr std::int64_t kNewestDate = 1797184800;

mail::Address address(const std::string& name, const std::string& mailbox)
{
    mail::Address a;
    a.displayName = name;
    a.mailbox = mailbox;
    return a;
}

struct Sample {
    std::string subject;
    mail::Address from;
    int flags;
    bool attachment;
    const char* body;
};

// The newest ten show every mark; the others are plain read mail.
Sample sample(int uid)
{
    const mail::Address lina = address("李娜", "lina@orbalt.test");
    const mail::Address alice = address("Alice Wang", "alice@orbalt.test");
    const mail::Address self = address("Bob", mailfixture::kUserName);
    const int seen = mail::MessageFlagSeen;
    switch (uid) {
    case 25:
        return { "季度预算审批", lina, mail::MessageFlagFlagged, true,
            "王总：附件是第四季度的预算表，请在周五前审批。各部门的明细在第二页。" };
    case 24:
        return { "Re: 项目周会纪要", alice, seen | mail::MessageFlagAnswered, false,
            "谢谢整理，下周一的评审我会准时参加。" };
    case 23:
        return { "客户资料更新", lina,
            seen | mail::MessageFlagAnswered | mail::MessageFlagForwarded, false,
            "已转给销售部，请大家更新各自负责的客户档案。" };
    case 22:
        return { "紧急：服务器维护通知", alice, mail::MessageFlagFlagged, false,
            "今晚 22:00 至 24:00 进行机房维护，期间邮件服务可能中断。" };
    case 21:
        return { "给自己的备忘", self, seen, false, "周四下午三点和设计组过稿。" };
    case 20:
        return { "", alice, seen, false, "（这封邮件没有主题）" };
    case 19:
        return { "合同扫描件", lina, 0, true, "合同已盖章，扫描件见附件。" };
    case 18:
        return { "Fwd: 年会安排", alice, seen | mail::MessageFlagForwarded, false,
            "年会定在一月二十日，地点另行通知。" };
    default:
        break;
    }
    return { "工作周报 第" + std::to_string(uid) + "周", alice, seen, false,
        "本周完成了接口联调和测试用例的补充。" };
}

mail::ImapMessage fixtureMessage(int uid)
{
    const Sample s = sample(uid);
    mail::ImapMessage m;
    m.uid = static_cast<std::uint32_t>(uid);
    m.sequenceNumber = m.uid;
    m.uidValidity = mailfixture::kUidValidity;
    m.flags = s.flags;
    m.size = 4096;
    m.header.subject = s.subject;
    m.header.from = s.from;
    m.header.to = { address("Bob", mailfixture::kUserName) };
    m.header.messageID = "list" + std::to_string(uid) + "@orbalt.test";
    m.header.date = kNewestDate - static_cast<std::int64_t>(kInboxMessages - uid) * 4500;
    mail::Part text;
    text.partID = "1";
    text.mimeType = "text/plain";
    text.charset = "utf-8";
    if (!s.attachment) {
        m.mainPart = text;
        return m;
    }
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    m.mainPart.children.push_back(text);
    mail::Part file;
    file.partID = "2";
    file.mimeType = "application/pdf";
    file.filename = "预算表.pdf";
    file.isAttachment = true;
    m.mainPart.children.push_back(file);
    return m;
}

// The message as the server would send it, for the preview's parse.
std::string rawMessage(int uid)
{
    const Sample s = sample(uid);
    return "From: " + s.from.rfc822String() + "\r\nTo: " + mailfixture::kUserName
        + "\r\nSubject: list " + std::to_string(uid)
        + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + s.body + "\r\n";
}

// bob's inbox: 25 headers with their bodies, written once.
void writeInbox()
{
    auto store = mailfixture::openStore();
    if (!store || store->localMaxUid("INBOX") >= kInboxMessages)
        return;
    std::vector<mail::ImapMessage> messages;
    for (int uid = 1; uid <= kInboxMessages; ++uid) {
        messages.push_back(fixtureMessage(uid));
        store->insertBody(mailcache::BodyKind::Message, "INBOX", static_cast<std::uint32_t>(uid),
            rawMessage(uid));
    }
    store->insertMessages("INBOX", messages);
}

mail::ImapFolder fixtureFolder(const std::string& path)
{
    for (const mail::ImapFolder& f : mailfixture::folders()) {
        if (f.path == path)
            return f;
    }
    return {};
}

// The home with bob's account checked (when the server answers), the list pushed over it once
// the home shows its folders (it returns to itself when they arrive).
std::shared_ptr<JTMailListVC> openList(ui::Window& window, Server server, const std::string& path)
{
    (void)mailfixture::prepare(server);
    writeInbox();
    auto home = JTMailMainVC::create();
    auto nav = JTMailNavController::create(home);
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    window.layoutIfNeeded();
    if (server == Server::Cache) {
        (void)ScreenRegistry::waitUntil(
            [&] {
                auto engine = JTMailCore2Manager::shareDefaultInstance();
                return !home->folders().empty() && engine
                    && engine->hasSession(mailfixture::kUserName);
            },
            5);
    }
    auto list = std::make_shared<JTMailListVC>(mailfixture::kUserName, fixtureFolder(path));
    nav->pushViewController(list, false);
    return list;
}

std::shared_ptr<JTMailListVC> shownList(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTMailListVC>(nav->topViewController()) : nullptr;
}

// The refresh over the cache fails at once (the stand-in has no server) and ends half a second
// later; the picture waits for the list to come to rest.
void settleList(ui::Window& window)
{
    auto list = shownList(window);
    if (!list)
        return;
    (void)ScreenRegistry::waitUntil(
        [&] {
            return !list->isReloading() && !list->isLoadingKept()
                && !list->mailTableView()->isMoving() && !Alert::isAlertViewShowing();
        },
        5);
}

// A draft of bob's kept on this device that the server did not take, as a failed save leaves
// it in his cache (once per home).
void keepADraft()
{
    auto store = mailfixture::openStore();
    if (!store || !store->keptMessages().empty())
        return;
    mail::MessageBuilder b;
    b.header.to = { address("王芳", "wangfang@orbalt.test") };
    b.header.subject = "周一例会议程";
    b.header.date = kNewestDate + 3600;
    b.htmlBody = "<p>先谈预算，再谈招聘。</p>";
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.flags = JTMailCore2Manager::kOwnDraftFlags;
    draft.data = b.data();
    draft.failed = true;
    (void)store->keepMessage(draft);
}

}  // namespace

void registerMailListScreens(ScreenRegistry& registry)
{
    registry.add({ "mail-drafts-kept",
        "the drafts folder with a draft kept on this device above the server's: 未保存到服务器",
        [](ui::Window& window) {
            (void)mailfixture::prepare(Server::Cache);
            keepADraft();
            (void)openList(window, Server::Cache, "Drafts");
        },
        settleList });
    registry.add({ "mail-list", "bob@orbalt.test's inbox: every row mark, previews from the cache",
        [](ui::Window& window) { (void)openList(window, Server::Cache, "INBOX"); }, settleList });
    registry.add({ "mail-list-loading",
        "a folder opened for the first time while the server never answers: 首次获取邮件",
        [](ui::Window& window) { (void)openList(window, Server::Waiting, "Archive/2025"); },
        nullptr });
    registry.add({ "mail-list-pulling", "the inbox pulled 80 points down and held: 释放 刷新",
        [](ui::Window& window) { (void)openList(window, Server::Cache, "INBOX"); },
        [](ui::Window& window) {
            settleList(window);
            auto list = shownList(window);
            if (!list)
                return;
            const ui::Point finger { 187, 300 };
            window.touchDown(1, finger);
            for (int i = 1; i <= 10; ++i)
                window.touchMove(1, { finger.x, finger.y + 24.0 * i });
            list->mailTableView()->setContentOffset({ 0, -80 });
        } });
    registry.add({ "mail-list-empty", "an empty folder: only the footer's 更多邮件",
        [](ui::Window& window) { (void)openList(window, Server::Cache, "Junk"); }, settleList });
}
