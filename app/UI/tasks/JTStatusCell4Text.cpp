/*
 * Shows a text entry with its emoticons and measures the height its row needs. The visible label
 * and a separate measuring label get the same setup from configure, so that the measured height
 * fits what is drawn. Both turn bracketed tokens into pictures through emoticonPicture.
 */
#include "app/UI/tasks/JTStatusCell4Text.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/api/models/JTModels.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace {

void configure(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(13));
    label.setNumberOfLines(0);
    label.setPictureLookup(&JTStatusCell4Text::emoticonPicture);
}

// Built on first use and kept for the life of the process, so measuring many rows makes no new
// labels. Each measurement overwrites its text, which is why two threads must not use it at once.
ui::EmoticonLabel& measuringLabel()
{
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configure(*l);
        return l;
    }();
    return *label;
}

}  // namespace

JTTaskChatViewCell::Kind JTStatusCell4Text::kind()
{
    return { [](ui::TableViewCellStyle style,
                 std::string id) -> std::shared_ptr<JTTaskChatViewCell> {
                return std::make_shared<JTStatusCell4Text>(style, std::move(id));
            },
        &JTStatusCell4Text::contentHeight, kReuseIdentifier };
}

std::shared_ptr<ui::Image> JTStatusCell4Text::emoticonPicture(const std::string& token)
{
    foundation::Value table = NSUtil::loadEmotionDic();
    const std::string& name = table[token].string();
    return name.empty() ? nullptr : ui::Image::namedIfExists(name);
}

double JTStatusCell4Text::contentHeight(const StatusPtr& status)
{
    if (!status || status->content.empty())
        return 0;
    auto& label = measuringLabel();
    label.setEmoticonText(status->content);
    return std::floor(label.preferredSizeWithMaxWidth(ui::Screen::size().width - 76).height);
}

void JTStatusCell4Text::initializeView()
{
    JTTaskChatViewCell::initializeView();
    contentLB_ = std::make_shared<ui::EmoticonLabel>(ui::Rect { 62, 30, 0, 0 });
    configure(*contentLB_);
    contentLB_->setTextColor(ui::Color::white(128.0 / 255));
    content().addSubview(contentLB_);
}

void JTStatusCell4Text::refreshView()
{
    JTTaskChatViewCell::refreshView();
    if (!contentLB_)
        return;
    contentLB_->setEmoticonText(status() ? status()->content : "");
    // On a screen 375 wide the text is laid out at 303, which leaves 10 points on the right, while
    // contentHeight measures at 299.
    ui::Size size = contentLB_->preferredSizeWithMaxWidth(ui::Screen::size().width - 72);
    contentLB_->setFrame({ 62, 30, size.width, size.height });
}
