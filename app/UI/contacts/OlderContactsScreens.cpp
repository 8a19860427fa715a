// The older contacts screens opened by name, each in a navigation controller as in the app, over
// the signed-in user's data or else the stand-in corp and phone book of ContactsFixture (with a
// small related corp beside it for the related-corp screen).
#include "app/UI/contacts/OlderContactsScreens.h"

#include "app/UI/contacts/JTContactsMainVC.h"
#include "app/UI/contacts/JTContactsVC.h"
#include "app/UI/contacts/PXContactsRootVC.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/PXRelateContactVC.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using namespace contactsinternal;

constexpr std::int64_t kRelatedCorp = 1002;

// Prepares the data before the screen goes on the window, so what the screen reads once it is
// shown is already there. An opener that reads the store to build the screen has to call
// ensureFixture itself, because its arguments are evaluated before this body runs.
void open(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    ensureFixture();
    window.setRootViewController(ui::NavigationController::create(screen));
}

// A related corp of two people in one department, written once beside the fixture corp.
PXRelateCorpInfoModel ensureRelatedCorp()
{
    PXRelateCorpInfoModel corp;
    corp.id = kRelatedCorp;
    corp.name = "蓝海贸易有限公司";
    auto store = JTContactsDatabase::create();
    // One stored person of this corp is enough to count it as written, so a second opening inserts
    // nothing and still answers the same id and name. Without a store the corp comes back as well,
    // with nothing saved.
    if (!store || !store->getAllLocalContacterWithCorpID(std::to_string(kRelatedCorp)).empty())
        return corp;
    auto dept = std::make_shared<JTDepartment>();
    // The people below name this same id in belongDeptID; change one without the other and they
    // belong to a department that was not written.
    dept->deptID = 3001;
    dept->corpID = kRelatedCorp;
    dept->deptName = corp.name;
    (void)store->insertLocalDeptData({ dept });
    JTContactsDatabase::Contacts people;
    for (auto [id, name, pinyin, phone] :
        { std::tuple { "20001", "陈晨", "chenchen", "13900000001" },
            std::tuple { "20002", "杨洋", "yangyang", "13900000002" } }) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->name = name;
        c->pinYin = pinyin;
        c->phone = phone;
        c->visible = true;
        auto info = std::make_shared<JTContacterDeptInfo>();
        info->belongDeptID = 3001;
        info->corpID = kRelatedCorp;
        info->duty = "销售";
        c->contacterDeptInfoArray.push_back(info);
        people.push_back(c);
    }
    (void)store->pxUpdateLocalContactDataWithData(people, std::to_string(kRelatedCorp));
    (void)store->insertRelateCorpListsWithCorpArr({ corp }, store->corpID());
    (void)store->setRelateCorpIsDownloadStateWithRelateCorpID(kRelatedCorp, true);
    return corp;
}

// Looks at the top of the navigation stack, not its root, and answers null when the window shows
// something else.
std::shared_ptr<JTContactsVC> browserOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTContactsVC>(nav->topViewController()) : nullptr;
}

}  // namespace

// An entry is a name, a description, an opener and a further step to run on the opened window,
// null where opening is enough.
void registerOlderContactsScreens(ScreenRegistry& registry)
{
    registry.add({ "contacts-main", "the older corp address book page with its lettered list",
        [](ui::Window& window) { open(window, JTContactsMainVC::create()); }, nullptr });
    registry.add({ "dept-browser", "the department browser, one level down from the root",
        [](ui::Window& window) {
            ensureFixture();
            auto store = JTContactsDatabase::create();
            // Without a store or a root department the browser still opens, on department 0 with
            // one empty crumb.
            auto root = store ? store->getRootDeptWithCorpID(store->corpID()) : nullptr;
            open(window,
                JTContactsVC::create(root ? root->deptID : 0, { root ? root->deptName : "" }));
        },
        [](ui::Window& window) {
            // The browser loads off the main thread, so its departments may still be empty here;
            // the step then does nothing instead of taking the front of an empty list.
            auto browser = browserOf(window);
            if (!browser || browser->list4Dept().empty())
                return;
            browser->pushNextDept(browser->list4Dept().front());
        } });
    registry.add({ "contacts-old", "the older contacts root with its three tabs",
        [](ui::Window& window) { open(window, std::make_shared<PXContactsRootVC>()); }, nullptr });
    registry.add({ "corp-contact-detail", "the corp contact detail page",
        [](ui::Window& window) {
            ensureFixture();
            open(window, std::make_shared<PXCorpContactDetailVC>(fixtureColleague()));
        },
        nullptr });
    registry.add({ "relate-contacts", "a related corp's address book beside its drawer",
        [](ui::Window& window) {
            // ensureRelatedCorp runs while the arguments of open are built, so without this call
            // the related corp would be written ahead of the fixture corp.
            ensureFixture();
            open(window, PXRelateContactVC::create(ensureRelatedCorp(), 0));
        },
        nullptr });
}
