// Text and control helpers: the minimum touch area of buttons, label auto-sizing, the app's
// fonts, web-page text helpers, alert handlers, and the rich-text content of texts with inline
// pictures.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace textcontrol {

// Buttons ----
// A button narrower than 44 points is touchable in its bounds grown to 44 × 44 (each side
// only where it is smaller); a button 44 or wider only in its bounds.
[[nodiscard]] bool buttonTouchAreaContains(const ui::Rect& bounds, ui::Point p);
// Makes every button use that rule (called once at start-up).
void installButtonTouchArea();
[[nodiscard]] std::shared_ptr<ui::Button> buttonWithFrame(
    const ui::Rect& frame, const std::string& title, double fontSize);

// Labels and fields ----
[[nodiscard]] std::shared_ptr<ui::Label> labelWithFont(
    const ui::Font& font, const ui::Color& color);
[[nodiscard]] std::shared_ptr<ui::TextField> textFieldWithFont(
    const ui::Font& font, const ui::Color& color);
// Gives `text` that line spacing, makes it the label's text and sizes the label to fit.
void addAttributedStringWithLineSpacing(
    ui::Label& label, ui::AttributedString text, double spacing);
void autoResizeWidth(ui::Label& label);
void autoResizeHeight(ui::Label& label);  // for the current width, at most 500 high
void autoResize(ui::Label& label);

// Fonts ----
// "FZLTHJW--GB1-0" (bold: "FZLTCHJW--GB1-0") when installed, else the system font; whether it
// is installed is asked once per process.
[[nodiscard]] ui::Font applicationFontOfSize(double size);
[[nodiscard]] ui::Font boldApplicationFontOfSize(double size);
[[nodiscard]] double rowHeight(const ui::Font& font);
[[nodiscard]] ui::Size sizeWithText(const ui::Font& font, const std::string& text, double maxWidth);
// Forgets what was learnt about the application fonts (tests).
void resetApplicationFontState();

// Web pages ----
[[nodiscard]] std::string wrapperHead(const std::optional<std::string>& body);
// The script that sets (or adds) the page's viewport meta element to "width=<width>,
// user-scalable=no".
[[nodiscard]] std::string viewportScript(const std::string& width);
// The initial-scale of a viewport content text ("width=device-width,initial-scale=2"); 1 when
// none.
[[nodiscard]] float viewportScaleFromContent(const std::optional<std::string>& content);

// Alerts ----
// Shows the alert; `handler` gets the pressed index.
void showAlertViewWithHandler(
    const std::shared_ptr<ui::AlertView>& alert, std::function<void(ui::AlertView&, long)> handler);

// Rich text ----
// A picture inside edited text; `imageParam["tag"]` names it in the content format.
class ImageTextAttachment : public ui::TextAttachment {
public:
    foundation::Dictionary imageParam;
};

inline constexpr std::size_t kNotFound = std::numeric_limits<long>::max();

// Text and image items ({"type": "text"|"image", "content": …}) in order. The line break the
// editor puts after every picture is skipped; any other character after a picture is kept.
[[nodiscard]] foundation::Array plainContent(const ui::AttributedString& text);
[[nodiscard]] bool hasImageAtLocation(const ui::AttributedString& text, long index);
// kNotFound when none starts in `range`, or the range is invalid or ends beyond the text.
[[nodiscard]] std::size_t firstImageInRange(
    const ui::AttributedString& text, foundation::TextRange range);
// nullopt for an invalid range or one ending beyond the text.
[[nodiscard]] std::optional<std::vector<std::shared_ptr<ImageTextAttachment>>> imagesInRange(
    const ui::AttributedString& text, foundation::TextRange range);

}  // namespace textcontrol
