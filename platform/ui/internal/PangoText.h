// The pango side of text: a shared context with hinting off (so a measure at scale 1 matches
// what is drawn at scale 2) and an LRU cache of laid-out texts used by measuring and drawing.
// One lock guards pango; callers may come from any thread.
#pragma once

#include "platform/ui/Text.h"

struct _cairo;

namespace ui::internal {

struct TextDrawRequest {
    const AttributedString* attributed = nullptr;  // or plain:
    const std::string* text = nullptr;
    Font font;
    Color color;
    Rect rect;  // the text starts at rect.origin; wraps at rect.size.width
    TextAlignment alignment = TextAlignment::Left;
    TextLayoutOptions options;
};

// Draws with the current transform and clip of `cr`.
void drawText(_cairo* cr, const TextDrawRequest& request);

}  // namespace ui::internal
