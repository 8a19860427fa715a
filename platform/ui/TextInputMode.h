// The keyboard's input mode, which a text input reports to its owner. Its primary language is a
// BCP 47 tag: "zh-Hans" for the Chinese keyboard, which composes characters from marked text,
// "en-US" for the Latin one. The host's input method sets it when the user switches; tests set
// it directly. Main thread only.
#pragma once

#include <string>

namespace ui {

struct TextInputMode {
    std::string primaryLanguage = "zh-Hans";
};

[[nodiscard]] const TextInputMode& currentTextInputMode();
void setCurrentTextInputMode(TextInputMode mode);

}  // namespace ui
