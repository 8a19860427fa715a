// An action sheet that can opt in to being closed from anywhere: posting globalDismissNtf
// (globalDimiss()) dismisses every shown sheet that opted in, as by its cancel button. Main
// thread only.
#pragma once

#include "platform/ui/AlertView.h"

#include <string>
#include <vector>

inline constexpr const char* kGlobalDismissNtf = "globalDismissNtf";

class JTGlobalActionSheet : public ui::ActionSheet {
public:
    using ui::ActionSheet::ActionSheet;
    ~JTGlobalActionSheet() override;
    [[nodiscard]] std::string className() const override { return "JTGlobalActionSheet"; }

    // True: listen for globalDismissNtf. False does nothing (an earlier opt-in stays).
    void setCanGlobalDismiss(bool canDismiss);
    // Posts globalDismissNtf with no object.
    static void globalDimiss();

private:
    void dismissWithNotify();

    bool observing_ = false;
};
