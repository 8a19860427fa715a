// The work circle's placeholder pictures: a person's avatar drawn from his name, and the grey
// square shown where a moment's picture is still loading. Every call draws afresh (the avatar's
// colour is the current skin's accent, read at each call); nothing is cached. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

class DefaultImage {
public:
    DefaultImage() = delete;

    // 40 × 40 points (80 × 80 pixels at scale 2): a disc in the skin's accent colour with the
    // drawn part of `name` in white bold; only the disc without a name.
    [[nodiscard]] static std::shared_ptr<ui::Image> makeDefaultAvatar(
        const std::optional<std::string>& name);
    // 100 × 100 points (200 × 200 pixels at scale 2): a light grey square with a thin dark
    // edge, and the drawn part of `name` in grey when one is given.
    [[nodiscard]] static std::shared_ptr<ui::Image> makeDefaultPicture(
        const std::optional<std::string>& name);
    // The part of a name that is drawn: the whole name below 3 UTF-16 units, else its last 2.
    // No name, no text.
    [[nodiscard]] static std::string formatContactName(const std::optional<std::string>& name);
};
