/*
 * Creates the credits pages and returns them as plain view controllers, so callers need not know
 * the concrete classes. Each call makes a new page, and the gifts menu gets a function that builds
 * a card's page from its index.
 */
#include "app/UI/services/CreditsPages.h"

#include "app/UI/services/JTSignHomeVC.h"
#include "app/UI/services/JTUsePresents.h"
#include "app/UI/services/RecommendPrompt.h"
#include "app/UI/services/giftThreeViewController.h"

namespace creditspages {

std::shared_ptr<ui::ViewController> makeSignHome()
{
    return std::make_shared<JTSignHomeVC>();
}

std::shared_ptr<ui::ViewController> makeUsePresents()
{
    return std::make_shared<JTUsePresents>();
}

std::shared_ptr<ui::ViewController> makeGifts()
{
    // The cards in the menu's order: sign-in, recommending colleagues, using the app.
    return std::make_shared<giftThreeViewController>([](int section) {
        switch (section) {
        case 0:
            return makeSignHome();
        case 1:
            return recommendprompt::makeRecommendHome();
        case 2:
            return makeUsePresents();
        // Typed because all returns of this lambda must agree; a bare nullptr would not compile.
        default:
            return std::shared_ptr<ui::ViewController>();
        }
    });
}

}  // namespace creditspages
