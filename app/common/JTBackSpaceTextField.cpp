#include "app/common/JTBackSpaceTextField.h"

void JTBackSpaceTextField::setDelegate(std::weak_ptr<ui::TextFieldDelegate> d)
{
    backspaceDelegate_ = d;
    ui::TextField::setDelegate(std::move(d));
}

void JTBackSpaceTextField::deleteBackward()
{
    if (!text().empty()) {
        ui::TextField::deleteBackward();
        return;
    }
    if (auto d = backspaceDelegate_.lock())
        (void)d->shouldChangeCharacters(*this, { 0, 0 }, "");
}
