// The shell's ways to the recommendations: the recommend page behind the home banner and the
// gifts menu (ShellPageLinks), and the inviter pop-up as a router's recommend presenter.
#pragma once

#include "app/shell/AppRouter.h"

// Fills ShellPageLinks' RecommendHome.
void installRecommendLinks();
// The presenter that shows PXRecommendPopView.
[[nodiscard]] AppRouter::RecommendPresenter makeRecommendPopPresenter();
