// The conversation list's stand-in data and demo pop-up, for `orbalt --open conversations…`.
// Writes go to the signed-in user's own stores, and only where those hold nothing yet.
#include "app/UI/conversations/internal/SessionListDemo.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <utility>

namespace sessionlistdemo {
namespace {

// Builds a working conversation list from nothing: openList seeds a user, colleagues and
// conversations, then makes the list the root of the window. The user comes first because the rows
// and contacts belong to whoever is signed in. Each seeding step looks for existing data before it
// writes, so opening the list again leaves stored records alone. An urgent letter gets a DemoPopup
// through makeDemoPopup, which reports its closing to a weakly held delegate.
std::int64_t now()
{
    // Drops the fraction, so times are whole seconds, the unit of the ages subtracted from them
    // below.
    return static_cast<std::int64_t>(foundation::Clock::shared()->now());
}

void ensureUser()
{
    if (!JTUserInfoManager::shareInstance()->getUID().empty())
        return;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    user->phone = "13800000001";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    auto profile = JTProfile::shareInstance();
    // Has to agree with the corpID 1001 of the colleagues and with the "_1001" ending of the
    // session ids and member names.
    profile->setCorpID(foundation::Value("1001"));
    foundation::Dictionary flags;
    flags.set("message", foundation::Value(true));
    profile->setFunctionsPermission(flags);
}

// Checks person by person: a partly filled store is completed, and a record already there keeps
// its own name and phone. The ids are the ones the demo rows and the group's members refer to.
void ensureColleagues()
{
    auto store = JTContactsDatabase::create();
    if (!store)
        return;
    struct Person {
        const char* id;
        const char* name;
        const char* phone;
    };
    for (const Person& p :
        { Person { "10002", "李娜", "13800000002" }, Person { "10003", "王五", "13800000003" },
            Person { "10005", "赵六", "13800000005" } }) {
        if (store->getLocalContacterWithContactID(p.id))
            continue;
        auto c = std::make_shared<JTContacter>();
        c->contacterID = p.id;
        c->corpID = 1001;
        c->name = p.name;
        c->phone = p.phone;
        (void)store->insertItemLocalContactData(c);
    }
}

// Fills a one-to-one row; `contact` is the part of `id` before the "_", as in "10002_1001" and
// "10002". An `age` of 3600 dates the row one hour back, for both the shown and the sorting time.
std::shared_ptr<JTSessionInfo> single(const char* id, const char* contact, const char* name,
    const char* summary, std::int64_t unread, std::int64_t age)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionType = static_cast<std::int64_t>(JTSessionType::Single);
    s->sessionID = s->buddyID = id;
    s->contacterID = contact;
    s->sessionName = name;
    s->sessionDetailText = summary;
    s->unReadCount = unread;
    s->timeStampShow = s->timeStampSort = now() - age;
    return s;
}

void ensureConversations()
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return;
    // The callback writes to this local and the result is read straight after, so getSessionArray
    // has to call back before it returns. One pinned or normal row is enough to stop the seeding;
    // the other two lists are not looked at.
    bool empty = true;
    store->getSessionArray([&](const auto& top, const auto& normal, const auto&, const auto&) {
        empty = top.empty() && normal.empty();
    });
    if (!empty)
        return;

    auto wang = single(kLetterSenderID, "10003", "王五", "下午三点开会，记得带上材料", 3, 120);
    wang->isTop = true;

    auto group = std::make_shared<JTSessionInfo>();
    group->sessionType = static_cast<std::int64_t>(JTSessionType::Group);
    // The global search's demo messages use the same group id, so the two must change together.
    group->sessionID = group->buddyID = "g2001#appk@group.orbalt.test";
    group->sessionName = "产品讨论组";
    group->sessionDetailText = "李娜：@张伟 方案发你了，看看第三页";
    group->unReadCount = 12;
    group->isInAddressBook = 1;
    group->timeStampShow = group->timeStampSort = now() - 300;
    auto room = std::make_shared<RoomInfoModel>();
    // The room carries the session's own id, which ties the member list to this row. Member names
    // have the form contact_corp: "10005_1001" leads to contact 10005, one of the seeded
    // colleagues.
    room->roomJid = group->sessionID;
    room->roomName = group->sessionName;
    for (auto [user, name] : { std::pair { "10001_1001", "张伟" },
             std::pair { "10002_1001", "李娜" }, std::pair { "10005_1001", "赵六" } })
        room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(user, name));
    group->roomInfoModel = room;
    // Stored outside the session table, with the bare session id as its key. The early return
    // above means it is written only when the rows are seeded too.
    foundation::UserDefaults::standard()->setObject(foundation::Value("Yes"), group->sessionID);

    auto li = single("10002_1001", "10002", "李娜", "好的，明天见", 0, 3600);

    // Only the count and the times are set here; the rest stays as createMailSession leaves it.
    auto mail = JTSessionInfo::createMailSession();
    mail->unReadCount = 2;
    mail->timeStampShow = mail->timeStampSort = now() - 7200;

    auto system = std::make_shared<JTSessionInfo>();
    system->sessionType = static_cast<std::int64_t>(JTSessionType::System);
    system->sessionID = system->buddyID = "orbalt.test";
    system->sessionName = "系统消息";
    system->sessionDetailText = "赵六申请加入团队";
    system->unReadCount = 1;
    system->timeStampShow = system->timeStampSort = now() - 86400;

    // Built as a one-to-one row with an empty name. Its age is 172800 seconds, so the rows run
    // from 120 seconds old to two days, each older than the one before.
    auto gateway = single(kMessageGatewaySessionID, kMessageGatewayContacterID, "",
        "您的短信已发送至 3 位同事", 1, 2 * 86400);

    (void)store->updateSessionTable({ wang, group, li, mail, system, gateway });
}

// The demo's pop-up: a white card over the window, which it covers so that the list behind
// takes no taps while a letter waits.
class DemoPopup : public JTJMXReadPopup, public std::enable_shared_from_this<DemoPopup> {
public:
    // Accepts a null letter or session, which leaves the body empty or the title without a name.
    // The button does nothing until wire() has run.
    DemoPopup(const std::shared_ptr<MessageModel>& letter, std::shared_ptr<JTSessionInfo> session,
        ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
        : session_(std::move(session))
        , delegate_(std::move(delegate))
    {
        view_ = std::make_shared<ui::View>(ui::Screen::bounds());
        view_->setBackgroundColor(ui::Color::black().withAlpha(0.08));
        card_ = std::make_shared<ui::View>(ui::Rect { 0, 0, 260, 150 });
        card_->setBackgroundColor(ui::Color::white());
        card_->setCornerRadius(8);
        card_->setBorderWidth(0.5);
        card_->setBorderColor(ui::Color::rgb(200, 200, 200));
        // The frame above only gives the size; this places it. A centre of (160, 240) puts the 260
        // by 150 card's corner at (30, 165).
        card_->setCenter(centre);
        view_->addSubview(card_);

        auto title = std::make_shared<ui::Label>(ui::Rect { 15, 12, 230, 22 });
        title->setFont(ui::Font::boldSystem(16));
        title->setTextColor(ui::Color::rgb(230, 70, 60));
        title->setText("鸡毛信 · " + (session_ ? session_->sessionName : std::string()));
        card_->addSubview(title);
        auto body = std::make_shared<ui::Label>(ui::Rect { 15, 40, 230, 60 });
        body->setFont(ui::Font::system(14));
        body->setNumberOfLines(3);
        // The message text is a structured body, not plain words: it is parsed first, and content
        // that is not a string shows as an empty body.
        JTJmxObject jmx(letter ? letter->msg : std::string());
        body->setText(jmx.content.isString() ? jmx.content.string() : std::string());
        card_->addSubview(body);
        button_ = std::make_shared<ui::Button>(ui::Rect { 80, 110, 100, 30 });
        button_->setTitle("知道了");
        button_->setTitleColor(ui::Color::rgb(58, 150, 236));
        card_->addSubview(button_);
    }

    // Kept out of the constructor because shared_from_this throws until a shared_ptr owns the
    // object. Call it once, after make_shared.
    void wire()
    {
        // The popup owns the button and the button owns its action, so a strong pointer here would
        // form a cycle and keep the popup alive for good.
        std::weak_ptr<DemoPopup> weak = shared_from_this();
        button_->addAction(
            [weak](ui::Control&) {
                if (auto p = weak.lock())
                    p->close();
            },
            ui::ControlEvent::TouchUpInside);
    }

    std::shared_ptr<ui::View> view() override { return view_; }
    void refreshPosition(double centreX, double centreY) override
    {
        // Only the card moves; the covering view stays put. The animation holds the card itself,
        // so it does not depend on the popup living on.
        auto card = card_;
        ui::View::animate(0.5, [card, centreX, centreY] { card->setCenter({ centreX, centreY }); });
    }

private:
    // Takes the view down first, so the card goes away even when the delegate no longer exists.
    // The pointer locked in the button's action keeps `this` valid during the delegate call, even
    // if the delegate drops its own reference.
    void close()
    {
        view_->removeFromSuperview();
        if (auto d = delegate_.lock())
            d->JMXReadPopupViewClosedWith(session_, this);
    }

    std::shared_ptr<JTSessionInfo> session_;
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Button> button_;
};

}  // namespace

// The global search calls this as well, before adding its own messages and tasks.
void ensureDemoData()
{
    ensureUser();
    ensureColleagues();
    ensureConversations();
}

std::shared_ptr<JTSessionListVC> openList(ui::Window& window)
{
    // Seeded before the list is created, so the rows are there whenever it first reads the store.
    ensureDemoData();
    auto list = JTSessionListVC::create();
    // The app's own pop-ups when its neighbours are installed; the demo card on its own.
    if (!JTConversationNeighbours::isInstalled())
        list->setUrgentLetterPopupMaker(makeDemoPopup);
    auto nav = ui::NavigationController::create(list);
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    return list;
}

// Looks at the bottom controller of the stack, not the top one, so the list is still found while
// another page is pushed over it. Any other kind of root or first page gives null.
std::shared_ptr<JTSessionListVC> listOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    if (!nav || nav->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<JTSessionListVC>(nav->viewControllers().front());
}

// Creates and wires in one go, so callers never hold a card whose button is dead. It is not put on
// a window here; the caller places view().
std::shared_ptr<JTJMXReadPopup> makeDemoPopup(const std::shared_ptr<MessageModel>& letter,
    const std::shared_ptr<JTSessionInfo>& session, ui::Point centre,
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
{
    auto popup = std::make_shared<DemoPopup>(letter, session, centre, std::move(delegate));
    popup->wire();
    return popup;
}

}  // namespace sessionlistdemo
