// What the media fuzz targets assert of the player, and the sanitizer settings both need.
#pragma once

#include "platform/media/MediaPlayer.h"

#include <cstdio>
#include <cstdlib>

namespace mediafuzz {

// No frame past the player's picture bound ever reaches the app, whatever the helper sent.
inline void checkFrame(const media::MediaPlayer& player)
{
    const auto& frame = player.latestFrame();
    if (frame
        && (frame->pixelWidth() > media::MediaPlayer::kMaxPictureSide
            || frame->pixelHeight() > media::MediaPlayer::kMaxPictureSide)) {
        std::fprintf(
            stderr, "a %d×%d frame passed the bound\n", frame->pixelWidth(), frame->pixelHeight());
        std::abort();
    }
}

// GLib's type system and quark table live for the process (as in scripts/lsan.supp): the
// toolkit under ui::Image loads GLib. Debian's libraries keep no frame pointers: the slow
// unwinder sees through them to the frames named here. It costs every allocation, so
// scripts/test searches with the fast one and leak checks off, then runs the corpus and what
// the search added once more with these options (a leak pass).
inline constexpr const char* kAsanOptions = "fast_unwind_on_malloc=0";
inline constexpr const char* kGlibCacheLeaks = "leak:g_type_register_static\n"
                                               "leak:g_type_register_fundamental\n"
                                               "leak:g_type_class_ref\n"
                                               "leak:g_type_add_interface_static\n"
                                               "leak:g_intern_string\n"
                                               "leak:g_intern_static_string\n"
                                               "leak:g_quark_from_string\n"
                                               "leak:g_quark_from_static_string\n";

}  // namespace mediafuzz
