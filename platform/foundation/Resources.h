// Where the app's read-only resources live (images, property lists, the wire schema): the
// repository's resources/ folder unless the environment variable ORBALT_RESOURCES or
// setDirectory() names another. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Resources {
public:
    using Path = std::filesystem::path;

    [[nodiscard]] static Path directory();
    // Overrides the folder for this process; an empty path goes back to the default.
    static void setDirectory(Path directory);

    // The path of an existing resource named `name` (with "." + `type` appended when `type`
    // is not empty), optionally inside `subdirectory`; nullopt when it does not exist or the
    // name would leave the resources folder ("..", an absolute path).
    [[nodiscard]] static std::optional<Path> pathForResource(
        std::string_view name, std::string_view type = {}, std::string_view subdirectory = {});
    // The bytes of that resource; NotFound for a missing or invalid name.
    [[nodiscard]] static Result<Data> read(
        std::string_view name, std::string_view type = {}, std::string_view subdirectory = {});
};

}  // namespace foundation
