// A text field that tells its delegate of a backspace in an empty field, as a change of the
// empty range (0, 0) to "" (the recipient fields delete the previous recipient on it). Main
// thread only.
#pragma once

#include "platform/ui/TextField.h"

#include <memory>
#include <string>

class JTBackSpaceTextField : public ui::TextField {
public:
    using ui::TextField::TextField;
    [[nodiscard]] std::string className() const override { return "JTBackSpaceTextField"; }

    // Set the delegate through this type: the field keeps its own weak copy to report the
    // backspace (the toolkit's setter is not virtual).
    void setDelegate(std::weak_ptr<ui::TextFieldDelegate> d);

    // Overrides of Responder:
    void deleteBackward() override;

private:
    std::weak_ptr<ui::TextFieldDelegate> backspaceDelegate_;
};
