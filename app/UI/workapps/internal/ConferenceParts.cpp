// The phone-conference screens that open on their own (`--open`), over the contacts fixture's
// signed-in user and corp: the list with four conferences, the running screen of a host with
// seven members (three in the call), the call-in screen after its pick-up, the booking screen
// with four participants, and its date and repeat pickers. Screens that ask the server draw
// fixture answers once their own request has settled (it fails without a server).
#include "app/UI/workapps/internal/WorkAppsParts.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/workapps/JTCustomizedPopView.h"
#include "app/UI/workapps/JTRepeatCyclePopView.h"
#include "app/UI/workapps/JTSchedulePickerView.h"
#include "app/UI/workapps/JTScheduledConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceViewController.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/common/JTNavigationStyle.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace workappsparts {
namespace {

// Pages of the signed-in app sit under the skin's bar, whose white texts need it.
std::shared_ptr<ui::NavigationController> inAppNavigation(
    ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    // The caller has already constructed the screen when the fixture is ensured, so only work done
    // from here on, such as loading the view, can count on the fixture's user and contacts.
    contactsinternal::ensureFixture();
    auto nav = JTNavigationStyle::navigationController(screen);
    window.setRootViewController(nav);
    return nav;
}

template <class T> std::shared_ptr<T> topOf(ui::Window& window)
{
    // Gives null when the root is not a navigation controller or the top screen is of another
    // type. The staging functions test for that and leave the window as it is.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

// Lets the screen's own request fail (no server), then takes its toast or alert away.
void settle()
{
    // The condition never holds, so the wait can end only by its time limit of 0.3. The toast and
    // alert are cleared afterwards, because a failing request may put them up during the wait.
    ScreenRegistry::waitUntil([] { return false; }, 0.3);
    Alert::dismissLoadingView();
    if (auto alert = ui::AlertView::current(); alert && alert->isVisible())
        alert->dismissWithClickedButtonIndex(0);
}

JTTeleConferceItem item(const char* id, const char* name, std::int64_t status, std::int64_t online,
    std::int64_t number, double start)
{
    // Every item has the same creator number, the one onlineFixture also names as its creator.
    JTTeleConferceItem i;
    i.conf_id = id;
    i.name = name;
    i.creator = "13800000001";
    i.status = status;
    i.online_number = online;
    i.number = number;
    i.start_time = start;
    return i;
}

void stageList(ui::Window& window)
{
    auto list = topOf<JTTeleConferenceListVC>(window);
    if (!list)
        return;
    // The screen's own requests must be finished before showItems, or a late answer could replace
    // the fixture's conferences. The wait is limited to 10, so a request that never ends does not
    // block the staging.
    ScreenRegistry::waitUntil([&] { return list->pendingRequests() == 0; }, 10);
    settle();
    // Start times are offsets from the current clock, so the list keeps its shape on any day: one
    // conference began half an hour ago, two start in one and three days, and one lies five days
    // back.
    const double now = foundation::Clock::shared()->now();
    list->showItems({ item("1", "产品周会", 1, 3, 5, now - 1800),
        item("2", "季度预算评审", 0, 0, 4, now + 86400),
        item("3", "客户回访", 0, 0, 3, now + 3 * 86400),
        item("4", "即时会议", 2, 0, 6, now - 5 * 86400) });
}

foundation::Value onlineFixture()
{
    // The first of the eight entries is the creator, which leaves seven other members. Four
    // entries are online, the creator among them, hence three others in the call. One name starts
    // with a bracketed word, so the screen is also drawn with a name that is not plain text.
    return foundation::Json::parse(R"({"creator":"13800000001","members":[
        {"phone":"13800000001","name":"张伟","type":"online"},
        {"phone":"13800000002","name":"李娜","type":"online"},
        {"phone":"13800000003","name":"王强","type":"offline"},
        {"phone":"13800000007","name":"周敏","type":"online"},
        {"phone":"13800000008","name":"吴刚","type":"offline"},
        {"phone":"13900000011","name":"陈晓","type":"offline"},
        {"phone":"13900000012","name":"[微笑]林一","type":"online"},
        {"phone":"13900000013","name":"欧阳思远","type":"offline"}]})");
}

void stageRunning(ui::Window& window)
{
    auto screen = topOf<JTTeleConferenceVC>(window);
    if (!screen)
        return;
    // Settling comes first so that the failed request's alert is gone before the fixture answer is
    // drawn. The answer goes in through the screen's own handler, and the layout is forced at once
    // so the window shows it when staging ends.
    settle();
    screen->onlineAnswer(onlineFixture());
    window.layoutIfNeeded();
}

void stageCallIn(ui::Window& window)
{
    auto screen = topOf<JTTeleConferenceViewController>(window);
    if (!screen)
        return;
    // Calls the pick-up handler directly, so the screen reaches this state without a real call.
    screen->meetingPickUp();
}

std::shared_ptr<JTScheduledConferenceVC> openBooking(ui::Window& window)
{
    auto screen = JTScheduledConferenceVC::create(std::nullopt);
    inAppNavigation(window, screen);
    return screen;
}

void stageBooking(ui::Window& window)
{
    auto screen = topOf<JTScheduledConferenceVC>(window);
    if (!screen)
        return;
    // The names given here show only for numbers missing from the contacts store, since
    // personForMember prefers the stored contact.
    screen->participantsPicked({ conferencelook::personForMember("13800000002", "李娜"),
        conferencelook::personForMember("13800000003", "王强"),
        conferencelook::personForMember("13800000007", "周敏") });
    screen->repeatChosen(2, 1, { 1, 2, 3, 4, 5 });
}

}  // namespace

// An entry has a name, a description, a step that opens the screen and a step that stages it. The
// two steps share no variables: the staging step finds the screen again through the window, so the
// opening step must leave it on top of the navigation stack.
void registerConferenceScreens(ScreenRegistry& registry)
{
    registry.add({ "conference-list", "Phone conferences: the list of four conferences",
        [](ui::Window& window) { inAppNavigation(window, JTTeleConferenceListVC::create()); },
        stageList });
    registry.add({ "conference-running", "Phone conferences: a running conference, as its host",
        [](ui::Window& window) {
            inAppNavigation(window, JTTeleConferenceVC::create(true, true, nullptr, "1"));
        },
        stageRunning });
    registry.add({ "conference-callin", "Phone conferences: the call-in screen after a pick-up",
        [](ui::Window& window) {
            auto screen = JTTeleConferenceViewController::create("1");
            // The member flag is set before the screen enters the window, so it is already in
            // place when the view is first shown.
            screen->setIsMemberIn(true);
            inAppNavigation(window, screen);
        },
        stageCallIn });
    registry.add({ "conference-schedule", "Phone conferences: booking a conference",
        [](ui::Window& window) { openBooking(window); }, stageBooking });
    registry.add({ "conference-date-picker", "Phone conferences: the booking's start picker",
        [](ui::Window& window) { openBooking(window); },
        [](ui::Window& window) {
            // The booking is filled in before the row is tapped, so the picker opens over a
            // completed form. The same order is used for the repeat picker below.
            stageBooking(window);
            if (auto screen = topOf<JTScheduledConferenceVC>(window))
                screen->tapRow(0);
            // Gives the sheet time to finish opening: showPopUp starts its animation on a later
            // turn of the main queue and eases for 0.2, which fits within 0.4.
            ScreenRegistry::waitUntil([] { return false; }, 0.4);
        } });
    registry.add({ "conference-repeat", "Phone conferences: the booking's weekday picker",
        [](ui::Window& window) { openBooking(window); },
        [](ui::Window& window) {
            stageBooking(window);
            if (auto screen = topOf<JTScheduledConferenceVC>(window))
                screen->tapRow(1);
            ScreenRegistry::waitUntil([] { return false; }, 0.4);
            // The custom sheet, with Friday and Wednesday ticked after Monday.
            for (const auto& view : window.subviews()) {
                // Sheets are looked for among the window's own subviews, because showPopUp adds
                // them to the key window and not to the screen's view.
                if (auto sheet = std::dynamic_pointer_cast<JTRepeatCyclePopView>(view))
                    sheet->selectRow(2);
            }
            // Choosing the row brings up the custom sheet, so a second wait and a fresh pass over
            // the subviews are needed to find it.
            ScreenRegistry::waitUntil([] { return false; }, 0.4);
            for (const auto& view : window.subviews()) {
                if (auto sheet = std::dynamic_pointer_cast<JTCustomizedPopView>(view)) {
                    // Rows count from zero at Monday, so 4 is Friday and 2 is Wednesday. They are
                    // toggled out of weekday order.
                    sheet->toggleRow(4);
                    sheet->toggleRow(2);
                }
            }
        } });
}

// Conferences need no work at installation, so calling this has no effect.
void installConferences() { }

}  // namespace workappsparts
