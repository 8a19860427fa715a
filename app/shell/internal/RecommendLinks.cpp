/*
 * Ties the shell to the recommend feature by registering a page factory and by wrapping the pop-up
 * call in a lambda that captures nothing.
 */
#include "app/shell/internal/RecommendLinks.h"

#include "app/UI/services/RecommendPrompt.h"
#include "app/shell/ShellPageLinks.h"

void installRecommendLinks()
{
    ShellPageLinks::install(
        ShellPageLinks::Screen::RecommendHome, &recommendprompt::makeRecommendHome);
}

AppRouter::RecommendPresenter makeRecommendPopPresenter()
{
    return [](const std::vector<PXInvitorModel>& inviters, AppRouter::RecommendChoice choice) {
        (void)recommendprompt::present(
            inviters, std::move(choice.confirm), std::move(choice.neverAgain));
    };
}
