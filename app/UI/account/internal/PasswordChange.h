// The change of the login password, the same from every page that offers it: the one-field
// edit page ("更改密码", 6 to 999 UTF-16 units, hidden), then the server's change of the own
// record's password. A changed password also replaces the one kept for the re-login after a
// kick-off. Messages show over `page`. Main thread only.
#pragma once

#include <memory>

namespace ui {
class ViewController;
}

namespace passwordchange {

// Records "Change_MyPassWord" and pushes the edit page on `page`'s navigation controller.
void start(const std::shared_ptr<ui::ViewController>& page);

}  // namespace passwordchange
