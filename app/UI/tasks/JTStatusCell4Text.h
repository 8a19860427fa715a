// The row of a text entry: the text with its emoticons under the author line.
#pragma once

#include "app/UI/tasks/JTTaskChatViewCell.h"

namespace ui {
class EmoticonLabel;
class Image;
}  // namespace ui

class JTStatusCell4Text : public JTTaskChatViewCell {
public:
    static constexpr const char* kReuseIdentifier = "identifier4TextStatus";
    [[nodiscard]] static Kind kind();
    // The text's height at the screen width minus 76 (4 points narrower than it is laid out,
    // so it never falls short), fraction dropped. One shared label measures; main thread.
    [[nodiscard]] static double contentHeight(const StatusPtr& status);
    // The emoticon table's picture for a bracketed token, or nullptr.
    [[nodiscard]] static std::shared_ptr<ui::Image> emoticonPicture(const std::string& token);

    using JTTaskChatViewCell::JTTaskChatViewCell;
    [[nodiscard]] std::string className() const override { return "JTStatusCell4Text"; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& contentLB() const { return contentLB_; }

protected:
    void initializeView() override;
    void refreshView() override;

private:
    std::shared_ptr<ui::EmoticonLabel> contentLB_;
};
