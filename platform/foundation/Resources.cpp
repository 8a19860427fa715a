// The resources locator: fixed at build time (a compile definition on the foundation target)
// and overridable at run time for tests and installed copies.
#include "platform/foundation/Resources.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <mutex>

#ifndef ORBALT_RESOURCES_DIR
#define ORBALT_RESOURCES_DIR "resources"
#endif

namespace foundation {
namespace {

std::mutex directoryMutex;
// Guarded by directoryMutex. An empty path means no override is set, which is how setDirectory()
// restores the default.
Resources::Path directoryOverride;

}  // namespace

Resources::Path Resources::directory()
{
    {
        std::lock_guard lock(directoryMutex);
        if (!directoryOverride.empty())
            return directoryOverride;
    }
    // The environment is read on each call without an override, not cached. A variable set to the
    // empty string counts as unset, so the compiled-in folder is used.
    const char* env = std::getenv("ORBALT_RESOURCES");
    if (env && *env)
        return Path(env);
    return Path(ORBALT_RESOURCES_DIR);
}

void Resources::setDirectory(Path directory)
{
    std::lock_guard lock(directoryMutex);
    directoryOverride = std::move(directory);
}

std::optional<Resources::Path> Resources::pathForResource(
    std::string_view name, std::string_view type, std::string_view subdirectory)
{
    std::string relative;
    // Subdirectory "images", name "logo" and type "png" give "images/logo.png". The dot is added
    // here, so callers pass the type without one.
    if (!subdirectory.empty()) {
        relative += subdirectory;
        relative += '/';
    }
    relative += name;
    if (!type.empty()) {
        relative += '.';
        relative += type;
    }
    // Tested on the name alone, because a type or subdirectory would leave `relative` non-empty:
    // type "png" with no name would look up ".png".
    if (name.empty())
        return std::nullopt;
    std::optional<Path> path = FileManager::childPath(directory(), relative);
    if (!path || !FileManager::defaultManager().fileExists(*path))
        return std::nullopt;
    return path;
}

Result<Data> Resources::read(
    std::string_view name, std::string_view type, std::string_view subdirectory)
{
    std::optional<Path> path = pathForResource(name, type, subdirectory);
    if (!path)
        return Error::foundation(
            FoundationError::NotFound, "no resource '" + std::string(name) + "'");
    return FileManager::defaultManager().contents(*path);
}

}  // namespace foundation
