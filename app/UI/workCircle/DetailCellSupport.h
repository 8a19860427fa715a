// What the moment detail's views share: avatars with their drawn placeholder, one-line text
// sizes, plain labels, the emoticon label of a comment or a moment text, and the highlight of a
// tapped name. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class EmoticonLabel;
class Image;
class Label;
}  // namespace ui

namespace workcircle {

// The drawn avatar of `name`, remembered for the names of a screen.
[[nodiscard]] std::shared_ptr<ui::Image> detailAvatarPlaceholder(const std::string& name);
// Shows the picture at `url` (http(s) only, retried on later loads) over the placeholder.
void loadDetailAvatar(ui::Button& button, const std::string& url, const std::string& name);
// The size of `text` on one line in the system font of `fontSize`.
[[nodiscard]] ui::Size oneLineSize(const std::string& text, double fontSize);
// `frame` grown to one line of the font of `fontSize` about its own middle: the laid-out
// sizes are a design's, and the font's line is taller than some of them.
[[nodiscard]] ui::Rect oneLineFrame(const ui::Rect& frame, double fontSize);
[[nodiscard]] std::shared_ptr<ui::Label> detailLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color);
// An emoticon label `width` wide with the feed's emoticons and address links, fitted to `text`.
// `links` false leaves the addresses plain (measuring only: links do not change the size).
void setDetailText(ui::EmoticonLabel& label, const std::string& text, double fontSize, double width,
    bool links = true);
// The shown text of a comment: "回复", the answered name, " : " and the text for a reply.
[[nodiscard]] std::string commentShownText(const EcircleMomentDelivery& comment);
// The grey of a tapped name (229/255).
[[nodiscard]] ui::Color nameHighlight();

}  // namespace workcircle
