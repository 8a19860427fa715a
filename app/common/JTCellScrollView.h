// A scroll view that also hands its touches to the next responder while it is not dragging,
// so a cell under it still sees taps. Main thread only.
#pragma once

#include "platform/ui/ScrollView.h"

#include <string>

class JTCellScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;
    [[nodiscard]] std::string className() const override { return "JTCellScrollView"; }

    // Overrides of Responder:
    void touchesBegan(const ui::Touches& t) override;
    void touchesEnded(const ui::Touches& t) override;
};
