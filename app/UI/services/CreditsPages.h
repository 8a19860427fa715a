// What the shell opens of the credits (its page links live above this library): the sign-in
// page, the promotion page and the gifts menu, whose three cards open the sign-in, recommend and
// promotion pages. Main thread only.
#pragma once

#include <memory>

namespace ui {
class ViewController;
}

namespace creditspages {

[[nodiscard]] std::shared_ptr<ui::ViewController> makeSignHome();
[[nodiscard]] std::shared_ptr<ui::ViewController> makeUsePresents();
[[nodiscard]] std::shared_ptr<ui::ViewController> makeGifts();

}  // namespace creditspages
