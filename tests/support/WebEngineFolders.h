// The web engine's cache and data folders of this test process (WebEngineFolders.cpp, linked
// into each binary that runs the engine, sets them before main).
#pragma once

#include <filesystem>

namespace testsupport {

// The folder holding this process's "cache" ($XDG_CACHE_HOME) and "data" ($XDG_DATA_HOME);
// empty when it could not be made, and the user's folders are used.
[[nodiscard]] std::filesystem::path webEngineFolders();

}  // namespace testsupport
