// Pictures for forwarding tests: an object standing for a screen's picture, which the test's
// encoder answers with its bytes, and a small JPEG.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace forwardtest {

// A picture as a screen hands it over; the test's encoder answers its bytes.
class TestPicture : public foundation::Object {
public:
    explicit TestPicture(std::optional<foundation::Data> jpeg)
        : jpeg(std::move(jpeg))
    {
    }
    [[nodiscard]] std::string className() const override { return "TestPicture"; }
    std::optional<foundation::Data> jpeg;
};

// A 40 x 30 JPEG header: enough for the library's size check and the stand-in's upload.
inline foundation::Data jpegBytes()
{
    return { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x1E, 0x00, 0x28, 0x03,
        0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9 };
}

}  // namespace forwardtest
