/*
 * Stateless helpers for the corp screens: text and number checks that work on plain strings, and a
 * few that build or measure views. User ids are compared by way of userIDText, so the text form it
 * returns decides what counts as equal.
 */
#include "app/UI/corp/internal/CorpRules.h"

#include "app/account/JTProfile.h"
#include "app/common/JTTextFiledVC.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace corprules {

std::string cutToUnits(const std::string& text, std::size_t units)
{
    return JTTextFiledVC::limited(text, static_cast<int>(units));
}

bool isValidInviterPhone(const std::string& text)
{
    if (text.size() > 11)
        return false;
    // all_of holds for an empty range, which is how an empty number passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool sameUserID(const foundation::Value& id, const std::string& userID)
{
    // Without the empty check, an id that is neither text nor number would turn into "" and match
    // an empty userID.
    return !userID.empty() && userIDText(id) == userID;
}

std::string userIDText(const foundation::Value& id)
{
    if (id.isString())
        return id.string();
    if (id.isNumber())
        return std::to_string(id.longLongValue());
    return {};
}

std::string dialableNumber(const std::string& raw)
{
    std::string out;
    for (char c : raw) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',' || c == ';')
            out.push_back(c);
    }
    return out;
}

void showErrorAlert(
    const std::string& title, const std::string& message, std::function<void()> pressed)
{
    // There is no delegate, so the press is reported through the handler, which ignores the button
    // index because there is one button.
    auto alert = std::make_shared<ui::AlertView>(title, message,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    if (pressed)
        alert->handler = [pressed = std::move(pressed)](long) { pressed(); };
    alert->show();
}

std::shared_ptr<ui::Image> skinIcon(const std::string& name)
{
    const std::string chosen = JTProfile::shareInstance()->getSkinIconWithType(name,
        [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; });
    return ui::Image::named(chosen);
}

ui::Rect textBox(const ui::Rect& box, double fontSize)
{
    // A box 16 high with a 16-point font becomes 24 high and starts 4 points further up, which
    // keeps the centre.
    const double height = std::max(box.height(), fontSize * 1.5);
    return { box.x(), box.y() + (box.height() - height) / 2, box.width(), height };
}

}  // namespace corprules
