// Feeds arbitrary bytes to the image decoder (PNG, JPEG, GIF with frames) and draws what comes
// out, so a bitmap with inconsistent sizes would show up as a bad read.
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    foundation::Data bytes(data, data + size);
    auto img = ui::Image::decode(bytes);
    if (!img || img->pixelWidth() > 2048 || img->pixelHeight() > 2048)
        return 0;
    ui::ImageContext ctx({ 8, 8 }, 1.0);
    ctx.context().drawImage(*img, { 0, 0, 8, 8 });
    for (const auto& frame : img->frames())
        ctx.context().drawImage(*frame, { 0, 0, 8, 8 });
    return 0;
}
