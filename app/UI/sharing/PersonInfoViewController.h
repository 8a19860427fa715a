// The download-link share screen, reached only through `orbalt --open`: three buttons (tags 200
// chat, 201 moments, 202 SMS) pass on the signed-in user's download page. The page's address is
// shortened when the screen loads; until the short link comes the long one is shared. Main
// thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
}

class PersonInfoViewController : public ui::ViewController {
public:
    static constexpr long kFirstTag = 200;

    PersonInfoViewController() = default;
    [[nodiscard]] std::string className() const override { return "PersonInfoViewController"; }

    void sharQRCode(long tag);

    [[nodiscard]] const std::string& shareUrl() const { return shareUrl_; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& shareButtons() const
    {
        return buttons_;
    }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::string shareUrl_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
