// The credits area's screens for `orbalt --open` (over a canned source: no server is asked)
// and its start-up hooks: the home page's sign-in, promotion and gifts links.
#include "app/UI/services/internal/ServicesParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/services/CreditsPages.h"
#include "app/UI/services/JTCreditsExchangeVC.h"
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTRechargeSelectVC.h"
#include "app/UI/services/JTSignHomeVC.h"
#include "app/UI/services/JTUsePresents.h"
#include "app/UI/services/giftThreeViewController.h"
#include "app/account/JTProfile.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace servicesparts {

namespace {

// Answers like the server's for a user with 255 credits left, one run of 3 days and two
// exchanges behind him; the sign-in and the exchange change what later answers say.
struct CannedCredits {
    // These three figures are all that changes; the others in the answer are fixed or worked out
    // from them.
    bool signedToday = false;
    std::int64_t left = 255;
    std::int64_t spent = 200;
    // Derives the figures from the current state, so they agree with one another. At first 255
    // left and 200 spent give a total of 455 and a feeGot of 200 / 10 = 20. After a sign-in, 259
    // left gives a total of 459 and the run reads 4 instead of 3. The line breaks inside the raw
    // strings fall between JSON tokens, where whitespace is allowed.
    foundation::Value answer() const
    {
        const std::string text = R"({"signin":{"continuedSigninTimes":)"
            + std::to_string(signedToday ? 4 : 3) + R"(,"creditForFee":)" + std::to_string(spent)
            + R"(,"feeGot":)" + std::to_string(spent / 10) + R"(,"isToday":)"
            + (signedToday ? "1" : "0") + R"(,"lastSigninCredit":3,"lastSigninDate":1470000000000,
            "leftCredit":)"
            + std::to_string(left) + R"(,"totalCredit":)" + std::to_string(left + spent)
            + R"(,"user_id":"10001"},
            "top5":[{"credit":980,"phone":"13800000003"},{"credit":655,"phone":"13800000001"},
            {"credit":420,"phone":"13800000005"},{"credit":160,"phone":"13800000002"},
            {"credit":35,"phone":"13800000004"}]})";
        return foundation::Json::parse(text);
    }
};

// Every call makes its own CannedCredits, shared by the lambdas that capture it and kept alive by
// them. Pages given the same source therefore see each other's changes, while two calls give
// independent users. The failure callbacks are left unnamed and are not called, so a page's error
// path is not reached over this source.
std::shared_ptr<const JTCreditsSource> cannedSource()
{
    auto state = std::make_shared<CannedCredits>();
    // Posts the reply to the main queue instead of calling back at once, so a page gets its answer
    // after its request call has returned, as it would from a server.
    auto later = [](std::function<void()> task) {
        foundation::DispatchQueue::main()->async(std::move(task));
    };
    auto source = std::make_shared<JTCreditsSource>();
    // The answer is built when the queued task runs, not when the record is asked for, so it
    // includes a sign-in or exchange made in between.
    source->getSignRecord = [state, later](auto success, auto) {
        later([state, success] { success(state->answer()); });
    };
    // The state changes at once and just the reply is delayed, so a record requested straight
    // after this already shows the sign-in: 255 credits become 259.
    source->sign = [state, later](auto success, auto) {
        state->signedToday = true;
        state->left += 4;
        later(success);
    };
    // Moves credits from left to spent, so the total stays the same: exchanging 100 leaves 155,
    // with 300 spent and a feeGot of 30. The phone number is ignored and the reply is an empty
    // dictionary.
    source->exchange = [state, later](std::int64_t credit, const std::string&, auto success, auto) {
        state->left -= credit;
        state->spent += credit;
        later([success] { success(foundation::Value(foundation::Dictionary {})); });
    };
    // A fixed list: an exchange made through this source is not added to it. The second record's
    // number differs from ownPhone, so the page also shows a recharge of somebody else's phone.
    source->getExchangeRecords = [later](auto success, auto) {
        later([success] {
            success(foundation::Json::parse(R"({"exchange_list":[
                {"approve":1,"creditCost":100,"exchangeTime":1469999000000,"phone":"13800000001"},
                {"approve":0,"creditCost":100,"exchangeTime":1470000000000,"phone":"13900000009"},
                {"approve":0,"creditCost":300,"exchangeTime":1472000000000,"phone":"13800000001"}
                ]})"));
        });
    };
    source->ownPhone = [] { return std::string("13800000001"); };
    return source;
}

void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    auto nav = ui::NavigationController::create(screen);
    const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    window.setRootViewController(nav);
}

}  // namespace

// The lambdas call cannedSource when they run, so reopening a screen starts again from 255
// credits.
void registerCreditScreens(ScreenRegistry& registry)
{
    registry.add({ "sign-in", "the daily sign-in with figures, rules and the credits board",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTSignHomeVC>(cannedSource()));
        },
        nullptr });
    registry.add({ "exchange", "exchanging credits: figures, the five tiers and the rules",
        [](ui::Window& window) {
            // The page's opening figures come from a temporary CannedCredits and its later ones
            // from the source's own state. The two agree because both start from the same
            // defaults, so a changed starting figure belongs in the struct, not here.
            openInNavigation(window,
                std::make_shared<JTCreditsExchangeVC>(
                    PXSignRecordModel::fromSignAnswer(CannedCredits {}.answer()), cannedSource()));
        },
        nullptr });
    registry.add({ "recharge", "the number a 300-credit exchange recharges, another one typed",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTRechargeSelectVC>(300, cannedSource()));
        },
        [](ui::Window& window) {
            // The second step gets just the window, so it finds the page again through the root
            // navigation controller. If the root or the top page is of another class, page is null
            // and nothing is done.
            auto nav
                = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
            auto page = nav
                ? std::dynamic_pointer_cast<JTRechargeSelectVC>(nav->topViewController())
                : nullptr;
            if (!page)
                return;
            // Calls the delegate method directly, as a tap on that row would, before filling in
            // the number; the layout pass then settles the window with both changes in place.
            page->didSelectRow(*page->rechargeSelectTable(), { 0, 1 });
            page->phoneInputField()->setText("13900000009");
            window.layoutIfNeeded();
        } });
    registry.add({ "exchange-records", "past exchanges with their times, tiers and numbers",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTExchangeRecordVC>(cannedSource()));
        },
        nullptr });
    registry.add({ "gifts", "the gifts menu: sign-in, recommendation and promotion cards",
        [](ui::Window& window) { openInNavigation(window, creditspages::makeGifts()); }, nullptr });
    registry.add({ "promotion", "the promotion page with the download QR code",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<JTUsePresents>()); },
        nullptr });
}

}  // namespace servicesparts
