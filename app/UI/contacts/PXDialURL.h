// Dialler and text-message addresses built from numbers that came from the server or the phone
// book: only dialable characters are kept, so a number can never add a path, a query or
// parameters to the address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace PXDialURL {

// The digits and "+", "*", "#", "," of `number`, in order; everything else is dropped.
[[nodiscard]] std::string dialableNumber(std::string_view number);
// "tel://N", "sms://N" and "tel:N" of the dialable number; nullopt when nothing dialable is left.
[[nodiscard]] std::optional<std::string> telURL(std::string_view number);
[[nodiscard]] std::optional<std::string> smsURL(std::string_view number);
[[nodiscard]] std::optional<std::string> telColonURL(std::string_view number);
// Opens the address through the device's URL opener; false when nothing was opened.
bool openTel(std::string_view number);
bool openSms(std::string_view number);

}  // namespace PXDialURL
