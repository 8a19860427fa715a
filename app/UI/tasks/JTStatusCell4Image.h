// The row of a picture entry: the picture at the size its content's suffix gives, at most the
// screen width minus 77 wide. A picture comes from the pictures this device just sent, the task
// media cache, or the image loader for an http(s) link; nothing else is fetched.
#pragma once

#include "app/UI/tasks/JTTaskChatViewCell.h"

#include <string_view>

namespace ui {
class Image;
class ImageView;
}  // namespace ui

class JTStatusCell4Image : public JTTaskChatViewCell {
public:
    static constexpr const char* kReuseIdentifier = "identifier4PictureStatus";
    [[nodiscard]] static Kind kind();
    // The display size for a picture content; zero without a usable size.
    [[nodiscard]] static ui::Size size4ImageWithURL(std::string_view content, double maxWidth);
    [[nodiscard]] static ui::Size size4ImageWithURL(std::string_view content);
    [[nodiscard]] static double contentHeight(const StatusPtr& status);

    // The pictures sent from this device, kept in memory under their address (the content
    // before "?"), so a row shows one before and after its upload without a download.
    static void rememberPicture(const std::string& address, std::shared_ptr<ui::Image> image);
    static void forgetPicture(const std::string& address);
    [[nodiscard]] static std::shared_ptr<ui::Image> rememberedPicture(const std::string& address);

    using JTTaskChatViewCell::JTTaskChatViewCell;
    [[nodiscard]] std::string className() const override { return "JTStatusCell4Image"; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& contentIV() const { return contentIV_; }

protected:
    void initializeView() override;
    void refreshView() override;

private:
    std::shared_ptr<ui::ImageView> contentIV_;
};
