// The skin's accent colour ("bgcor6": skin buttons, bars) for the shared views. The chosen skin
// belongs to the signed-in state, a layer above these views, so the shell hands its look-up in
// at start-up; until then the accent is the standard skin's blue. Main thread only.
#pragma once

#include "platform/ui/Color.h"

#include <functional>

class JTSkinAccent {
public:
    using Lookup = std::function<ui::Color()>;

    // Replaces the look-up; an empty one brings the standard blue back.
    static void install(Lookup lookup);
    // The accent now (asked at each use, so a changed skin shows from the next one).
    [[nodiscard]] static ui::Color color();
};
