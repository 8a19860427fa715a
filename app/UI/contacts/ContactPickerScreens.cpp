/*
 * Registers the people pickers under names, each with a function that opens the screen and, where
 * the wanted state needs more, a second one that drives it there. Openers prepare the data, build
 * the picker and set it as the window's root inside a navigation controller. The second function
 * gets only the window, so it finds the picker again through selectorOf or pickerOf and does
 * nothing when it is not there. The conference entries share one opener and differ in what is
 * clicked afterwards.
 */
#include "app/UI/contacts/ContactPickerScreens.h"

#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/JTNavigationStyle.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <array>
#include <vector>

namespace {

using namespace contactsinternal;

void openIn(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    // Some openers have already called this because they read the user or the database before
    // building their screen, so it has to tolerate repeated calls.
    ensureFixture();
    window.setRootViewController(JTNavigationStyle::navigationController(screen));
}

// Looks at the bottom of the navigation stack, so the selector is still found with other pages
// pushed over it. Gives null when the root is no navigation controller or its first page is of
// another type.
std::shared_ptr<JTContactSelectorVC> selectorOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTContactSelectorVC>(nav->viewControllers().front())
               : nullptr;
}

// A downloaded related corp of the current corp, for the picker's chooser, when none is held.
void ensureRelatedCorp()
{
    // Does nothing without a database or a current corp, or when that corp already has a
    // downloaded related corp, so existing data is not mixed with these made-up people and a
    // second opening adds nothing.
    auto store = JTContactsDatabase::create();
    const std::string corp = currentCorpID();
    if (!store || corp.empty() || !store->getHadDownloadRelateCorpsWithCorpID(corp).empty())
        return;
    // The ids tie the records together: department 2101 belongs to corp 1002, and the people below
    // and the related corp must repeat the same numbers.
    auto root = std::make_shared<JTDepartment>();
    root->deptID = 2101;
    root->corpID = 1002;
    root->deptName = "蓝海贸易有限公司";
    JTContactsDatabase::Contacts people;
    for (const auto& [id, name, pinyin, phone] :
        std::vector<std::array<const char*, 4>> { { "10004", "刘洋", "liuyang", "13800000004" },
            { "10005", "陈静", "chenjing", "13800000005" },
            { "10009", "孙丽", "sunli", "13800000009" } }) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->corpID = 1002;
        c->name = name;
        c->pinYin = pinyin;
        c->phone = phone;
        c->visible = true;
        auto info = std::make_shared<JTContacterDeptInfo>();
        info->belongDeptID = 2101;
        info->corpID = 1002;
        // Read before the person is appended, so the three get priorities 1, 2 and 3 in the order
        // of the list above.
        info->listPriority = static_cast<long long>(people.size()) + 1;
        c->contacterDeptInfoArray.push_back(info);
        // The department once more, here as text; it must match belongDeptID.
        c->orgs = foundation::Array { foundation::Value("2101") };
        people.push_back(c);
    }
    // The department and people go in before the corp is listed under the current one, and it is
    // marked as downloaded last, once its contents are there. The results are discarded, so a
    // failed write is not reported and the following ones still run.
    PXRelateCorpInfoModel related;
    related.id = 1002;
    related.name = "蓝海贸易有限公司";
    (void)store->insertLocalDeptData({ root });
    (void)store->updateLocalContactData(people);
    (void)store->insertRelateCorpListsWithCorpArr({ related }, corp);
    (void)store->setRelateCorpIsDownloadStateWithRelateCorpID(1002, true);
}

// The conference picker as the conference screens open it: the user fixed, the block closing it.
void openConferencePicker(ui::Window& window)
{
    // Has to come first: ensureRelatedCorp needs the current corp, and the lookup below needs the
    // current user's id.
    ensureFixture();
    ensureRelatedCorp();
    PXContactPickState::People fixed;
    // Without a database, or when the user is not in it, the fixed list stays empty and the picker
    // opens all the same.
    auto store = JTContactsDatabase::create();
    if (auto me = store ? store->getLocalContacterWithContactID(currentUserID()) : nullptr)
        fixed.push_back(PXContactUIModel::modelWithJTContacter(*me));
    auto root = PXContactRootVC::createSelector();
    // The block is handed to the picker itself, so capturing a shared pointer in it could keep the
    // picker alive through its own block. With the weak one, a call after the picker has gone does
    // nothing.
    std::weak_ptr<PXContactRootVC> weak = root;
    root->setdisEnableSelectedUsers(fixed, [weak](const PXContactPickState::People&) {
        auto self = weak.lock();
        if (auto nav = self ? self->navigationController() : nullptr)
            nav->dismissViewController(true);
    });
    openIn(window, root);
}

// Returns the first picker even when a related corp's picker has been pushed on top of it, because
// it reads the front of the stack.
std::shared_ptr<PXContactRootVC> pickerOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<PXContactRootVC>(nav->viewControllers().front())
               : nullptr;
}

// Ticks the first row of the list on screen that can be ticked.
void tickFirstFree(PXContactSelectVC& list)
{
    for (long row = 0; row < list.rowCount(); ++row) {
        if (list.stateAt(row) != PXContactSelectVC::RowState::Free)
            continue;
        // A tap need not end in a tick, so the state is read again and the search moves on to the
        // next free row if this one was not chosen. With no free row the list stays as it is.
        list.tapRow(row);
        if (list.stateAt(row) == PXContactSelectVC::RowState::Chosen)
            return;
    }
}

}  // namespace

void registerContactPickerScreens(ScreenRegistry& registry)
{
    registry.add({ "contact-selector",
        "the contact selector for a new conversation: the user fixed, one colleague chosen",
        [](ui::Window& window) {
            // Called here although openIn does it too, because the user and the colleague are read
            // before openIn runs.
            ensureFixture();
            auto me = currentUserID();
            auto colleague = fixtureColleague();
            std::vector<std::string> chosen;
            // With no colleague to offer, the selector simply opens with nobody chosen.
            if (colleague)
                chosen.push_back(colleague->contacterID);
            openIn(window,
                JTContactSelectorVC::createWithSelectedArray(
                    chosen, {}, { me }, 199, true, nullptr));
        },
        [](ui::Window& window) {
            // The list arrives from the data queue; draw what it holds once it came.
            if (auto selector = selectorOf(window))
                selector->contactsSelectedBar()->refreshView();
        } });
    registry.add({ "conference-picker",
        "the conference picker on the corp tab: the user fixed, one colleague ticked",
        openConferencePicker, [](ui::Window& window) {
            if (auto root = pickerOf(window)) {
                if (auto list = root->selectListVC(PXContactRootVC::Tab::Corp))
                    tickFirstFree(*list);
            }
        } });
    // One body registers two screens. The step captures tab by value, since it runs after the loop
    // variable is gone.
    for (auto tab : { PXContactRootVC::Tab::Personal, PXContactRootVC::Tab::Card }) {
        const bool book = tab == PXContactRootVC::Tab::Personal;
        registry.add({ book ? "conference-picker-phone-book" : "conference-picker-cards",
            book ? "the conference picker's phone-book tab with one person ticked"
                 : "the conference picker's business-card tab",
            openConferencePicker, [tab](ui::Window& window) {
                auto root = pickerOf(window);
                if (!root)
                    return;
                // A tab button's tag is kTagBase plus the tab's number. The tab is switched before
                // its list is requested, so the tick lands on the list being shown. The card tab
                // gets a tick too if it has a free row.
                root->btnClick(PXContactRootVC::kTagBase + static_cast<long>(tab));
                if (auto list = root->selectListVC(tab))
                    tickFirstFree(*list);
            } });
    }
    registry.add({ "conference-picker-related-corps",
        "the conference picker's chooser of downloaded related corps", openConferencePicker,
        [](ui::Window& window) {
            if (auto root = pickerOf(window))
                root->enterpriseRightBarBtnClick();
        } });
    registry.add({ "conference-picker-related-corp",
        "a related corp's root in the conference picker, one person ticked", openConferencePicker,
        [](ui::Window& window) {
            auto root = pickerOf(window);
            auto store = JTContactsDatabase::create();
            if (!root || !store || !root->navigationController())
                return;
            // The opener has put a related corp in place where it could. If there is still none,
            // the picker just stays on its own corp tab.
            auto corps = store->getHadDownloadRelateCorpsWithCorpID(currentCorpID());
            if (corps.empty())
                return;
            // The second picker is built from the first one's pick state, so it starts from the
            // same choices, and it shows the first downloaded corp.
            auto related = PXContactRootVC::createSelector(root->pickState(), corps.front());
            root->navigationController()->pushViewController(related, false);
            // The tick goes through related directly, as pickerOf would give the picker
            // underneath.
            if (auto list = related->selectListVC(PXContactRootVC::Tab::Corp))
                tickFirstFree(*list);
        } });
    // There is no second function here: the list needs no clicks after opening.
    registry.add({ "group-chats", "the group chats list (edit mode, as a picker opens it)",
        [](ui::Window& window) { openIn(window, JTContactGroupVC::create(true)); }, nullptr });
}
