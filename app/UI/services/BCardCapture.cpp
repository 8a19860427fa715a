// The card photo's reduction. JPEG work is the cost here (about a tenth of a second for a
// camera-sized photo), which is why the capture shows its loading box before calling in.
#include "app/UI/services/BCardCapture.h"

#include "app/Categories/ui/ImageEX.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bcardcapture {

float scaleFactorFor(ui::Size size)
{
    const double longer = std::max(size.width, size.height);
    const double shorter = std::min(size.width, size.height);
    // Keeps a zero or negative side out of the divisions below.
    if (longer <= 0 || shorter <= 0)
        return 1.0f;
    double factor = 1.0;
    // The longer side is tested first and wins: 3000 by 400 is scaled by 1024 / 3000 to about 1024
    // by 137, although 137 is under the floor. 800 by 400 is scaled by 500 / 400 to 1000 by 500.
    if (longer > kLongerSideLimit)
        factor = kLongerSideLimit / longer;
    else if (shorter < kShorterSideFloor)
        factor = kShorterSideFloor / shorter;
    return static_cast<float>(factor);
}

bool needsReduction(std::size_t bytes)
{
    return bytes / 1024 > kUploadLimitKilobytes;
}

std::shared_ptr<ui::Image> scaledForUpload(const std::shared_ptr<ui::Image>& photo)
{
    if (!photo || photo->size().isEmpty())
        return nullptr;
    const ui::Size size = photo->size();
    const float factor = scaleFactorFor(size);
    // A photo with a scale other than 1 is redrawn even when the factor is 1, because its bitmap
    // does not have one pixel per point.
    if (std::fabs(factor - 1.0f) < 0.0001f && photo->scale() == 1.0)
        return photo;
    return photo->scaledTo(
        { std::round(size.width * factor), std::round(size.height * factor) }, 1.0);
}

std::optional<foundation::Data> uploadBytes(const std::shared_ptr<ui::Image>& photo)
{
    auto scaled = scaledForUpload(photo);
    if (!scaled)
        return std::nullopt;
    auto data = scaled->encodeJPEG(1.0);
    if (!data)
        return std::nullopt;
    foundation::logDebug("BCard",
        "scaled to " + std::to_string(scaled->pixelWidth()) + "x"
            + std::to_string(scaled->pixelHeight()) + ", " + std::to_string(data->size())
            + " bytes");
    // The second reduction starts from the scaled picture, not from the JPEG just made, so the
    // compression loss is not applied twice.
    if (needsReduction(data->size()))
        data = imageex::resetSizeOfImageData(scaled, kUploadLimitKilobytes);
    return data;
}

}  // namespace bcardcapture
