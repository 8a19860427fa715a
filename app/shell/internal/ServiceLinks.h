// The shell's ways to the credits and the recommendations: the pages behind the home banners and
// the gifts menu (ShellPageLinks), and the inviter pop-up as a router's recommend presenter.
#pragma once

#include "app/shell/AppRouter.h"

// Fills ShellPageLinks' SignHome, UsePresents, Gifts and RecommendHome.
void installServiceLinks();
// The presenter that shows PXRecommendPopView.
[[nodiscard]] AppRouter::RecommendPresenter makeRecommendPopPresenter();
