// The app's home folder and the folders inside it, laid out as on the phone platform:
// Documents, Library, Library/Caches, Library/Preferences and tmp. The home comes from, in
// order: setHome() (tests, or `--home DIR` through consumeArguments), the environment variable
// ORBALT_HOME, else $XDG_DATA_HOME/orbalt or ~/.local/share/orbalt. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>

namespace foundation {

class AppHome {
public:
    using Path = std::filesystem::path;

    // Removes `--home DIR` and `--home=DIR` from argv (shifting the rest down, updating argc)
    // and sets the home from it. False, with a message on stderr, when `--home` has no value.
    static bool consumeArguments(int& argc, char** argv);

    // Sets the home for this process (an empty path forgets it and falls back to the
    // environment). Does not create anything; call ensureFolders().
    static void setHome(Path home);
    // What setHome() set, empty when nothing is: a caller that sets the home for a while puts
    // this back, not the home it resolved to.
    [[nodiscard]] static Path setHomeValue();

    // The home folder as an absolute path.
    [[nodiscard]] static Path home();
    [[nodiscard]] static Path documents();  // <home>/Documents
    [[nodiscard]] static Path library();  // <home>/Library
    [[nodiscard]] static Path caches();  // <home>/Library/Caches
    [[nodiscard]] static Path preferences();  // <home>/Library/Preferences
    [[nodiscard]] static Path tmp();  // <home>/tmp

    // Creates the home (mode 0700: it holds secrets) and the folders above when missing.
    [[nodiscard]] static Status ensureFolders();
};

// The platform-shaped shortcuts.
[[nodiscard]] inline std::filesystem::path homeDirectory()
{
    return AppHome::home();
}
[[nodiscard]] inline std::filesystem::path temporaryDirectory()
{
    return AppHome::tmp();
}

}  // namespace foundation
