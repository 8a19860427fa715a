// What the shell opens of the recommendations (its hooks live above this library): the recommend
// page behind the home banner and the gifts menu, and the inviter prompt after an entry into a
// corp, a pop-up over the key window answering through the shell's confirm and "不再提示"
// callbacks. Main thread only.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include <functional>
#include <memory>
#include <vector>

class PXRecommendPopView;
namespace ui {
class ViewController;
}

namespace recommendprompt {

using Confirm = std::function<void(const PXInvitorModel& inviter, std::function<void(bool)> done)>;

// "推荐有礼", to be pushed.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeRecommendHome();

// Shows the pop-up with `inviters` and returns it (nullptr when there is no key window).
std::shared_ptr<PXRecommendPopView> present(
    const std::vector<PXInvitorModel>& inviters, Confirm confirm, std::function<void()> neverAgain);

}  // namespace recommendprompt
