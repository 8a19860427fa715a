// A text field delegate for number fields: the field takes what a number pad types, ASCII
// digits, and no more than a given count of them, whether the text comes from the on-screen
// pad, a hardware keyboard or a paste. Deletions always pass. The field keeps only a weak
// reference to its delegate: its owner keeps this one.
#pragma once

#include "platform/ui/TextField.h"

#include <cstddef>
#include <optional>
#include <string>

class DigitsFieldLimit : public ui::TextFieldDelegate {
public:
    // A mainland mobile number's length.
    static constexpr std::size_t kPhoneDigits = 11;

    explicit DigitsFieldLimit(std::size_t maxDigits)
        : maxDigits_(maxDigits)
    {
    }

    // Whether `field`'s text with `range` replaced by `replacement` is still digits only and
    // at most the limit long.
    [[nodiscard]] bool allows(
        const std::string& text, foundation::TextRange range, const std::string& replacement) const;

    // Overrides of TextFieldDelegate:
    [[nodiscard]] std::optional<bool> shouldChangeCharacters(
        ui::TextField& field, foundation::TextRange range, const std::string& replacement) override
    {
        return allows(field.text(), range, replacement);
    }

private:
    std::size_t maxDigits_;
};
