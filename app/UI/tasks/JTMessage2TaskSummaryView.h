// The quoted chat message in a task's header: "在<date>，提到以下内容：", the author with the
// time, and the message: its text with emoticons, a voice bubble, or a picture (loaded only
// from an http(s) link). Main thread only.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class EmoticonLabel;
class ImageView;
class Label;
}  // namespace ui

class JTAudioItem;

class JTMessage2TaskSummaryView : public ui::View {
public:
    // 62 + the content's height + 5, whole points: the text's height at width − 30, the
    // picture's display height, 45 for a voice, 0 for any other content type.
    [[nodiscard]] static double viewHeightWithData(
        const foundation::Dictionary& data, double width);
    // A picture's display size at most `maxWidth` wide; zero without a usable size.
    [[nodiscard]] static ui::Size size4ImageWithURL(std::string_view content, double maxWidth);

    JTMessage2TaskSummaryView(const ui::Rect& frame, const foundation::Dictionary& data);
    [[nodiscard]] std::string className() const override { return "JTMessage2TaskSummaryView"; }

    [[nodiscard]] const foundation::Dictionary& data() const { return data_; }
    // Replaces the message without redrawing.
    void setData(const foundation::Dictionary& data) { data_ = data; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& headLb() const { return headLb_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& senderLb() const { return senderLb_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& contentLb() const { return contentLb_; }
    [[nodiscard]] const std::shared_ptr<JTAudioItem>& audioItem() const { return audioItem_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& contentIV() const { return contentIV_; }

private:
    foundation::Dictionary data_;
    std::shared_ptr<ui::ImageView> headIV_;
    std::shared_ptr<ui::Label> headLb_;
    std::shared_ptr<ui::Label> senderLb_;
    std::shared_ptr<ui::EmoticonLabel> contentLb_;
    std::shared_ptr<JTAudioItem> audioItem_;
    std::shared_ptr<ui::ImageView> contentIV_;
};
