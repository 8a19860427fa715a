/*
 * Builds and shows the account screens' one-button alert, with no delegate, so no caller is told
 * when it closes.
 */
#include "app/UI/Mail_Nav/internal/MailHomeTexts.h"

#include "platform/ui/AlertView.h"

#include <memory>
#include <string>
#include <vector>

namespace mailhome {

void showAlert(const char* title, const char* message)
{
    auto alert = std::make_shared<ui::AlertView>(
        title, message, std::weak_ptr<ui::AlertViewDelegate> {}, kOK, std::vector<std::string> {});
    alert->show();
}

}  // namespace mailhome
