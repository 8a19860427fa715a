/*
 * Picks a corp and enters it, and holds the one chooser the account screens ask. A replacement is
 * installed into a single static slot; while the slot is empty, the next request fills it with the
 * default, which picks by itself and makes no screens.
 */
#include "app/UI/account/JTCorpChooser.h"

#include "app/service/JTPlatformManager.h"

#include "platform/ui/ViewController.h"

#include <cassert>
#include <utility>

namespace {

std::shared_ptr<JTCorpChooser>& slot()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* chooser = new std::shared_ptr<JTCorpChooser>();
    return *chooser;
}

}  // namespace

void JTCorpChooser::processWithCorpArray(
    const std::vector<std::shared_ptr<JTCorpInfo>>& corps, Entered entered, Failed failed)
{
    auto corp = defaultChoice(corps);
    // Callers keep empty lists out, as JTLoginChain::finish does; with NDEBUG the assert is gone
    // and the next line would read through a null corp.
    assert(corp && "a corp is chosen from a list that is not empty");
    JTPlatformManager::loginCorpWithCorpID(corp->corpID, corp->corpName, std::move(entered),
        [failed = std::move(failed)](const JTError& error) {
            if (failed)
                failed(error);
        });
}

std::shared_ptr<ui::ViewController> JTCorpChooser::makeJoinCorpScreen(const RecommendList&)
{
    return nullptr;
}

std::shared_ptr<ui::ViewController> JTCorpChooser::makeCreateCorpScreen()
{
    return nullptr;
}

std::shared_ptr<JTCorpChooser> JTCorpChooser::installed()
{
    if (!slot())
        slot() = std::make_shared<JTCorpChooser>();
    return slot();
}

void JTCorpChooser::install(std::shared_ptr<JTCorpChooser> chooser)
{
    slot() = std::move(chooser);
}

std::shared_ptr<JTCorpInfo> JTCorpChooser::defaultChoice(
    const std::vector<std::shared_ptr<JTCorpInfo>>& corps)
{
    if (corps.empty())
        return nullptr;
    if (corps.size() == 1)
        return corps.front();
    // With several marked as last used the first wins: of A, B and C with B and C marked, B is
    // entered.
    for (const auto& corp : corps) {
        if (corp && corp->isLastLogin())
            return corp;
    }
    return corps.front();
}
