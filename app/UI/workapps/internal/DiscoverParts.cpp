// The discover page and the approval app's screens for `--open`, with a corp configuration of
// three ads and six apps when the run has none, and the contacts fixture for the picker. The
// approval page opens the web host's approval app (ORBALT_PLATFORMWEBHOST for a stand-in).
#include "app/UI/workapps/internal/WorkAppsParts.h"

#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/workapps/JTApproveWebViewVC.h"
#include "app/UI/workapps/JTApproverSelectVC.h"
#include "app/UI/workapps/JTCloudDiscRules.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/account/JTProfile.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTNavigationStyle.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace workappsparts {
namespace {

foundation::Dictionary discoverFixture()
{
    // The host is read on each call, so pictures and links follow whichever web host the run is
    // configured with.
    const std::string web = "http://" + JTServerHosts::current().webHost;
    foundation::Array ads;
    // Counts from 1, since the number becomes the picture's file name: ads/1.png to ads/3.png.
    for (int i = 1; i <= 3; ++i)
        ads.push_back(foundation::Value(
            foundation::Dictionary { { "logo", web + "/ads/" + std::to_string(i) + ".png" },
                { "link", web + "/mobile/index.html" } }));
    foundation::Array apps;
    // The last two entries repeat the first two ids, so the six apps hold four different ids, the
    // number of tiles the screen's description gives.
    for (const char* id : { "yupan", "shenpi", "qiandao", "gonggao", "yupan", "shenpi" })
        apps.push_back(foundation::Value(foundation::Dictionary { { "app_id", id },
            { "logo", web + "/apps/" + id + ".png" }, { "link", web + "/approval/index.html" } }));
    return { { "ads", foundation::Value(std::move(ads)) },
        { "apps", foundation::Value(std::move(apps)) } };
}

// The app's navigation bar colour, as its screens have it.
void discoverOpen(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    window.setRootViewController(JTNavigationStyle::navigationController(screen));
}

template <class T> std::shared_ptr<T> discoverTopOf(ui::Window& window)
{
    // Both casts can fail, and either failure gives null, so a staging step must test the result
    // before using the page.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

}  // namespace

void registerDiscoverScreens(ScreenRegistry& registry)
{
    registry.add({ "discover", "the discover page: three ads in the banner, four app tiles",
        [](ui::Window& window) {
            auto profile = JTProfile::shareInstance();
            // A corp configuration already in the profile is kept, and the fixture fills in only
            // when there is none. It is stored in the shared profile before the page is created,
            // so the page finds it there, and it stays for whatever reads the profile later in the
            // run.
            if (!profile->getCorpADS())
                profile->setcorpADS(discoverFixture());
            discoverOpen(window, std::make_shared<JTCloudDiscViewController>());
        },
        nullptr });
    registry.add({ "approval", "the approval web app from the web host, with the user's token",
        [](ui::Window& window) {
            // The fixture has to come first, because the access token read below belongs to the
            // user it signs in.
            contactsinternal::ensureFixture();
            const std::string link
                = "http://" + JTServerHosts::current().webHost + "/approval/index.html";
            // The address is put together from the link, the user's token and the list of approval
            // hosts before the page exists, so the page receives a finished request and a title.
            const std::string address = discrules::approvalAddress(
                link, JTProfile::shareInstance()->getAccessToken(), discrules::approvalHosts());
            discoverOpen(window,
                std::make_shared<JTApproveWebViewVC>(
                    ui::WebRequest { address }, JTCloudDiscViewController::kApprovalTitle));
        },
        [](ui::Window& window) {
            auto page = discoverTopOf<JTApproveWebViewVC>(window);
            if (!page)
                return;
            // The spinner stopping is taken as the end of loading. The wait gives up after 30, so
            // a web host that does not answer leaves the page as it stands and the run goes on.
            ScreenRegistry::waitUntil([&] { return !page->spinner()->isAnimating(); }, 30);
        } });
    registry.add({ "approver-picker", "the approver picker over the contacts fixture",
        [](ui::Window& window) {
            contactsinternal::ensureFixture();
            discoverOpen(window,
                std::make_shared<JTApproverSelectVC>([](std::shared_ptr<JTContacter> contact) {
                    // A null contact means the picker was cancelled. The result is only logged, so
                    // a choice made here changes nothing else.
                    foundation::logInfo("JTApproverSelectVC", contact ? "picked" : "cancelled");
                }));
        },
        [](ui::Window& window) {
            auto picker = discoverTopOf<JTApproverSelectVC>(window);
            if (!picker)
                return;
            // Loading must end before the wait for the background queue, since an idle queue says
            // nothing about avatars while the contacts are still being read.
            ScreenRegistry::waitUntil([&] { return !picker->isLoading(); }, 10);
            // The avatars are drawn off the main queue and set on it.
            (void)foundation::DispatchQueue::waitForBackgroundIdle(5);
            // Draining comes last: the finished avatars are waiting as blocks on the main queue,
            // and without this turn the picker could be drawn without them.
            foundation::RunLoop::main().drain();
        } });
}

}  // namespace workappsparts
