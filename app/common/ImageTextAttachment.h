// A picture inside editable rich text, laid out no wider than its owner allows (200 points
// unless the delegate says otherwise), scaled down, never up. The owner's description of the
// picture stays in `imageParam` (its reference under "tag"), which the rich-text helpers read.
#pragma once

#include "app/Categories/ui/TextControlEX.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>

class ImageTextAttachment;

class ImageAttachementDelegate {
public:
    virtual ~ImageAttachementDelegate() = default;
    // The widest the picture may be laid out, points; nullopt keeps the default.
    [[nodiscard]] virtual std::optional<double> imageMaxWidth4Attachement(
        ImageTextAttachment& attachment)
    {
        return std::nullopt;
    }
};

class ImageTextAttachment : public textcontrol::ImageTextAttachment {
public:
    static constexpr double kDefaultMaxWidth = 200;

    std::weak_ptr<ImageAttachementDelegate> delegate;

    // The rectangle the picture takes in a line: its size fitted to the maximum width.
    [[nodiscard]] ui::Rect attachmentBounds();
    // Stores attachmentBounds() as the bounds the text layout uses.
    void refreshBounds() { bounds = attachmentBounds(); }
    // (0, 0, w·k, h·k) with k = min(1, maxWidth ÷ w); the zero rectangle for a zero size.
    [[nodiscard]] static ui::Rect fitRectWithOrigingSize(ui::Size size, double maxWidth);
};
