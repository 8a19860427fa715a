// giflib decoding with disposal handling: each frame is drawn over the canvas left by the
// previous one (cleared or restored as its disposal asks) and snapshotted.
#include "platform/ui/internal/GifFrames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace ui::internal {
namespace {

// Read position handed to giflib as UserData; it borrows the bytes, so both must outlive the open
// GifFileType.
struct Reader {
    const foundation::Data* bytes;
    std::size_t offset = 0;
};

// Copies at most what is left, so offset never passes the size and the subtraction can't wrap. At
// the end of the data it returns a short count, which giflib takes as a read error.
int readBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(length, 0)), r->bytes->size() - r->offset);
    std::memcpy(out, r->bytes->data() + r->offset, n);
    r->offset += n;
    return static_cast<int>(n);
}

constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 1000;

}  // namespace

// Returns no frames when the data can't be decoded; otherwise frames and delays have equal length,
// one entry for each decoded image.
GifFrames decodeGifFrames(const foundation::Data& bytes, double scale)
{
    GifFrames out;
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0)
        return out;
    Reader reader { &bytes };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &error);
    if (!gif)
        return out;
    // The canvas size is checked before the canvas is allocated; at the limit, one frame takes
    // 4096 * 4096 * 4 bytes, or 64 MiB.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0
        || gif->SWidth > kMaxSide || gif->SHeight > kMaxSide) {
        DGifCloseFile(gif, &error);
        return out;
    }
    int w = gif->SWidth, h = gif->SHeight;
    // Starts fully transparent and carries over from frame to frame, because a GIF image may cover
    // only part of the screen.
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(w) * h, 0), saved;
    for (int i = 0; i < std::min(gif->ImageCount, kMaxFrames); ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        // These defaults describe a frame without a graphics control block.
        GraphicsControlBlock gcb { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // A frame's own palette wins over the global one. With neither, nothing is drawn and the
        // frame repeats the canvas as it stands.
        const ColorMapObject* map
            = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        // Must be copied before this frame draws, as this is the state its disposal brings back.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            saved = canvas;
        const GifImageDesc& d = frame.ImageDesc;
        for (int y = 0; y < d.Height && map; ++y) {
            int cy = d.Top + y;
            if (cy < 0 || cy >= h)
                continue;
            for (int x = 0; x < d.Width; ++x) {
                int cx = d.Left + x;
                if (cx < 0 || cx >= w)
                    continue;
                int index = frame.RasterBits[y * d.Width + x];
                // Skipped pixels keep what earlier frames left there.
                if (index == gcb.TransparentColor || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                // Packs opaque ARGB: red 255, green 128, blue 0 gives 0xFFFF8000.
                canvas[static_cast<std::size_t>(cy) * w + cx]
                    = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
            }
        }
        // The snapshot comes before disposal, which only affects what the next frame is drawn
        // over.
        auto img = std::make_shared<Image>(w, h, scale);
        std::memcpy(img->pixels(), canvas.data(), canvas.size() * 4);
        out.frames.push_back(img);
        // Browsers show a zero delay as 100 ms; so do we.
        out.delays.push_back(gcb.DelayTime > 0 ? gcb.DelayTime / 100.0 : 0.1);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            // Clears just the frame's rectangle, clipped to the canvas: with w 100, Left 90 and
            // Width 20, columns 90 to 99.
            for (int y = std::max(0, d.Top); y < std::min(h, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(w, d.Left + d.Width); ++x)
                    canvas[static_cast<std::size_t>(y) * w + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
            canvas = saved;
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace ui::internal
