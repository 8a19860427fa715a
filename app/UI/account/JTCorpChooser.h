// The corp screens the account screens lead to: entering one of the user's corps after a
// login, and the join and create screens that follow the address-book match. They come with
// corp membership, which installs its own chooser at start-up; until then the default enters
// the only corp, else the one marked as last used, else the first, without asking, and offers
// no join or create screen. Main thread only.
#pragma once

#include "app/api/JTError.h"
#include "app/api/models/JTModels.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class ViewController;
}

class JTCorpChooser {
public:
    using Entered = std::function<void()>;
    using Failed = std::function<void(const JTError& error)>;
    using RecommendList = std::vector<std::shared_ptr<JTRecommendCorpInfo>>;

    virtual ~JTCorpChooser() = default;

    // Enters one of `corps` (not empty). Runs `entered` once the server accepted the corp, or
    // `failed` with its error; neither when the user backs out of a choice. On the main queue.
    virtual void processWithCorpArray(
        const std::vector<std::shared_ptr<JTCorpInfo>>& corps, Entered entered, Failed failed);
    // The screen that offers `matches` (not empty) to join; nullptr when none is installed.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> makeJoinCorpScreen(
        const RecommendList& matches);
    // The screen to create a corp; nullptr when none is installed.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> makeCreateCorpScreen();

    // The installed chooser, or the default one.
    [[nodiscard]] static std::shared_ptr<JTCorpChooser> installed();
    // nullptr restores the default.
    static void install(std::shared_ptr<JTCorpChooser> chooser);

    // The corp the default enters: the only one, else the first marked as last used, else the
    // first. nullptr for an empty list.
    [[nodiscard]] static std::shared_ptr<JTCorpInfo> defaultChoice(
        const std::vector<std::shared_ptr<JTCorpInfo>>& corps);
};
