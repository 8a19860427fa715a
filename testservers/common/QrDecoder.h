// Reads QR codes back: the tests check what the app drew, and the platform stand-in recognises a
// business card by the code on its photo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testservers {

// The texts of every QR code found in an 8-bit grey image (one byte a pixel, `stride` bytes a
// row), in zbar's order. Empty when none is found.
std::vector<std::string> decodeQrGray(
    const std::uint8_t* pixels, int width, int height, int stride);

// The same for an encoded picture (JPEG, PNG or anything gdk-pixbuf reads). Empty when the bytes
// do not decode or hold no code.
std::vector<std::string> decodeQrPicture(std::string_view bytes);

}  // namespace testservers
