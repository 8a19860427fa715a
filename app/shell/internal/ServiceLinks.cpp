/*
 * Ties the shell to the credits and recommend features: the page factories are registered as
 * function pointers, so installing builds no page.
 */
#include "app/shell/internal/ServiceLinks.h"

#include "app/UI/services/CreditsPages.h"
#include "app/UI/services/RecommendPrompt.h"
#include "app/shell/ShellPageLinks.h"

void installServiceLinks()
{
    ShellPageLinks::install(ShellPageLinks::Screen::SignHome, &creditspages::makeSignHome);
    ShellPageLinks::install(ShellPageLinks::Screen::UsePresents, &creditspages::makeUsePresents);
    ShellPageLinks::install(ShellPageLinks::Screen::Gifts, &creditspages::makeGifts);
    ShellPageLinks::install(
        ShellPageLinks::Screen::RecommendHome, &recommendprompt::makeRecommendHome);
}

AppRouter::RecommendPresenter makeRecommendPopPresenter()
{
    // `choice` is taken by value, so its two members can be moved on to the pop-up; what present
    // returns is dropped.
    return [](const std::vector<PXInvitorModel>& inviters, AppRouter::RecommendChoice choice) {
        (void)recommendprompt::present(
            inviters, std::move(choice.confirm), std::move(choice.neverAgain));
    };
}
