// What every bubble shares and needs no view for: the signed-in user's IM name, the side rule,
// the contact shown, the conversation folder and the checked file names inside it, the time
// row's label, and a stretched bubble picture. Main thread only, except the name and folder
// helpers, which are pure.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MessageModel;

namespace ui {
class ImageLoader;
}

namespace chatbubble {

// "<user id>_<corp id>" of the installed current user; empty when nobody is signed in.
[[nodiscard]] std::string myIMUserName();
[[nodiscard]] std::string myUserID();
// Someone else's message: `to` is the user, `from` is not and is not empty.
[[nodiscard]] bool isLeftMessage(const MessageModel& message);
// The contact whose avatar and name a bubble shows.
[[nodiscard]] std::string contacterIDFor(const MessageModel& message, bool isLeft);

// A name from a peer that may become one path component: not empty, not "." or "..", no "/",
// "\" or NUL.
[[nodiscard]] bool isSafeFileName(std::string_view name);
// `peerName` when safe, else `messageID` + `extension` (itself checked); nullopt when neither is.
[[nodiscard]] std::optional<std::string> localFileName(
    std::string_view peerName, std::string_view messageID, std::string_view extension);
// <userDocumentsDir>/IM_Cache/<sessionID>, or nullopt without a user or for an unsafe id.
[[nodiscard]] std::optional<std::string> conversationFolder(std::string_view sessionID);
// The part of `name` before its first ".".
[[nodiscard]] std::string baseName(std::string_view name);

// The image of `name` in the current skin, falling back to the plain name.
[[nodiscard]] std::shared_ptr<ui::Image> skinImage(const std::string& name);

// The loader of the bubbles' pictures: ImageLoader::shared() unless another was installed
// (tests and the gallery install their own; nullptr goes back to the shared one).
[[nodiscard]] std::shared_ptr<ui::ImageLoader> imageLoader();
void setImageLoader(std::shared_ptr<ui::ImageLoader> loader);

// `line` made tall enough for the glyphs of `font` (never shorter), its centre kept where the
// design put it: the design's heights are the font size, which cuts descenders and accents.
[[nodiscard]] ui::Rect glyphFrame(const ui::Rect& line, const ui::Font& font);

// The time row of a bubble: the line 10 high at y 10, as wide as the text at `fontSize`,
// centred in `screenWidth`, and tall enough for its glyphs.
void layoutTimeRow(ui::Label& label, std::int64_t timeStamp, double fontSize, double screenWidth);

// A picture stretched like a bubble: the left `leftCap` and top `topCap` points and the one
// point beyond each stay as they are drawn; the middle stretches. The stretched picture is
// composed once per size and picture at scale 2, its parts meeting on whole pixels, and drawn
// as one bitmap.
class BubbleImageView : public ui::ImageView {
public:
    BubbleImageView() = default;
    [[nodiscard]] std::string className() const override { return "BubbleImageView"; }
    void setStretchableImage(std::shared_ptr<ui::Image> image, double leftCap, double topCap);
    [[nodiscard]] double leftCap() const { return leftCap_; }
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    static constexpr double kComposeScale = 2;
    void compose(const ui::Image& picture, ui::Size size);

    double leftCap_ = 0;
    double topCap_ = 0;
    std::shared_ptr<ui::Image> composed_;
    std::shared_ptr<ui::Image> composedFrom_;
    ui::Size composedSize_;
};

}  // namespace chatbubble
