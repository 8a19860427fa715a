// QR codes drawn for a text: libqrencode's module matrix (8-bit mode, level L, the smallest
// version that holds the text, case-sensitive) and a square bitmap of it with a three-module
// margin. Pure computation; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

class Image;

class QRCode {
public:
    // The matrix of `text` (its UTF-8 bytes as given); nullopt for an empty text or one
    // libqrencode refuses (too long for any version).
    [[nodiscard]] static std::optional<QRCode> encode(std::string_view text);
    // The bitmap of `text` with side `side` pixels; nullptr when encode() gives nothing or the
    // side is under one pixel.
    [[nodiscard]] static std::shared_ptr<Image> imageFor(std::string_view text, double side);

    // Modules on a side (21 for version 1, 4 more for each next version).
    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] int version() const { return version_; }
    // Whether the module at `row` (from the top) and `column` is dark. Both below size().
    [[nodiscard]] bool isDark(int row, int column) const;

    // A bitmap of floor(side) × floor(side) pixels, transparent where no module is: modules of
    // side / (size() + 6), the first at three modules from the top-left corner, each black and
    // filled on whole pixels (its edges rounded to the nearest pixel, so neighbours meet without
    // a seam). nullptr when the side is under one pixel.
    [[nodiscard]] std::shared_ptr<Image> image(double side) const;

private:
    QRCode(int size, int version, std::vector<std::uint8_t> dark);

    int size_ = 0;
    int version_ = 0;
    std::vector<std::uint8_t> dark_;  // size_ × size_, row by row, 1 for dark
};

}  // namespace ui
