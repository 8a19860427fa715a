/*
 * Holds the process's one input mode in a function-local static, read by reference and replaced
 * whole.
 */
#include "platform/ui/TextInputMode.h"

#include <utility>

namespace ui {

namespace {
TextInputMode& inputMode()
{
    static TextInputMode mode;
    return mode;
}
}  // namespace

const TextInputMode& currentTextInputMode()
{
    return inputMode();
}

void setCurrentTextInputMode(TextInputMode mode)
{
    inputMode() = std::move(mode);
}

}  // namespace ui
