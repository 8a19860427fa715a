// The row of a voice entry: a voice bubble (JTAudioItem) 45 points high under the author line.
#pragma once

#include "app/UI/tasks/JTTaskChatViewCell.h"

class JTAudioItem;

class JTStatusCell4Audio : public JTTaskChatViewCell {
public:
    static constexpr const char* kReuseIdentifier = "identifier4AudioStatus";
    [[nodiscard]] static Kind kind();
    // 45; 0 without a status.
    [[nodiscard]] static double contentHeight(const StatusPtr& status);

    using JTTaskChatViewCell::JTTaskChatViewCell;
    [[nodiscard]] std::string className() const override { return "JTStatusCell4Audio"; }
    [[nodiscard]] const std::shared_ptr<JTAudioItem>& audioItem() const { return audioItem_; }

protected:
    void initializeView() override;
    void refreshView() override;

private:
    std::shared_ptr<JTAudioItem> audioItem_;
};
