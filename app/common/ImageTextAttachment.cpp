/*
 * Fits a picture to the delegate's maximum width, or the default when there is no delegate or
 * answer.
 */
#include "app/common/ImageTextAttachment.h"

#include "platform/ui/Image.h"

#include <algorithm>

ui::Rect ImageTextAttachment::attachmentBounds()
{
    double maxWidth = kDefaultMaxWidth;
    if (auto d = delegate.lock())
        if (auto w = d->imageMaxWidth4Attachement(*this))
            maxWidth = *w;
    return fitRectWithOrigingSize(image ? image->size() : ui::Size {}, maxWidth);
}

ui::Rect ImageTextAttachment::fitRectWithOrigingSize(ui::Size size, double maxWidth)
{
    if (size.width <= 0 || size.height <= 0)
        return {};
    // 400 × 300 at 200 gives k = 0.5, so 200 × 150.
    double k = std::min(1.0, maxWidth / size.width);
    return { 0, 0, size.width * k, size.height * k };
}
