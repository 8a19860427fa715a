// A plain white view that carries the height its owner wants for it.
#pragma once

#include "platform/ui/View.h"

#include <string>

class FooterView : public ui::View {
public:
    explicit FooterView(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "FooterView"; }

    [[nodiscard]] double viewHeight() const { return viewHeight_; }
    void setViewHeight(double height) { viewHeight_ = height; }

private:
    double viewHeight_ = 0;
};
