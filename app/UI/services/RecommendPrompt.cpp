/*
 * Builds the recommend page for the caller to push, and puts the inviter pop-up on screen, handing
 * the caller's two callbacks on to it.
 */
#include "app/UI/services/RecommendPrompt.h"

#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/PXRecommendPopView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <utility>

namespace recommendprompt {

std::shared_ptr<ui::ViewController> makeRecommendHome()
{
    return std::make_shared<PXRecommendHomeVC>();
}

std::shared_ptr<PXRecommendPopView> present(
    const std::vector<PXInvitorModel>& inviters, Confirm confirm, std::function<void()> neverAgain)
{
    // Checked before anything is built, so without a key window neither callback is ever kept or
    // called.
    if (!ui::Application::shared().keyWindow())
        return nullptr;
    auto pop = PXRecommendPopView::create(
        ui::Screen::bounds(), inviters, std::move(confirm), std::move(neverAgain));
    pop->show();
    return pop;
}

}  // namespace recommendprompt
