// The contacts feature's people picker as the shared screens open it: a factory that the
// contacts screens install at start-up (tests install a fake). Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}  // namespace ui

// Contact id → contact.
using JTContacterMap = std::map<std::string, std::shared_ptr<JTContacter>>;

struct JTContactSelectorRequest {
    JTContacterMap selected;  // ticked at the start
    JTContacterMap disabled;  // shown, cannot be toggled
    JTContacterMap essential;  // always part of the answer, cannot be toggled
    long selectedLimit = 0;  // 0: no limit
    bool isShowGroup = false;  // the row "我的群聊"
    // The picked people, or nullopt when the user cancelled. The picker never closes itself:
    // the owner dismisses it here.
    std::function<void(std::optional<JTContacterMap>)> callBack;
};

class JTContactSelector {
public:
    using Factory
        = std::function<std::shared_ptr<ui::ViewController>(JTContactSelectorRequest request)>;

    JTContactSelector() = delete;
    // Replaces the installed factory; null removes it.
    static void install(Factory factory);
    // The picker for `request`; null when no factory is installed.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> make(JTContactSelectorRequest request);
};
