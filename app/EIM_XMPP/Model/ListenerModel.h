// Three connection callbacks kept together; declared for the interface, nothing calls it.
#pragma once

#include <functional>

class ListenerModel {
public:
    std::function<void()> onReConnected;
    std::function<void()> onDisConnected;
    std::function<void()> onAccountConflict;
};
