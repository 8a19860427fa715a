/*
 * Keeps one process-wide look-up that install replaces and color calls on each use, with the tint
 * as fallback.
 */
#include "app/common/JTSkinAccent.h"

namespace {

JTSkinAccent::Lookup& installed()
{
    static JTSkinAccent::Lookup lookup;
    return lookup;
}

}  // namespace

void JTSkinAccent::install(Lookup lookup)
{
    installed() = std::move(lookup);
}

ui::Color JTSkinAccent::color()
{
    if (const Lookup& lookup = installed())
        return lookup();
    return ui::Color::tint();
}
