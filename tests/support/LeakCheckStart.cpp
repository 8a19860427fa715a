// Linked into the test programs of sanitizer builds. Shared libraries' load-time constructors
// allocate what they keep for the process (GLib's first quark array, which GLib drops on purpose
// when the table grows); their code keeps no frame pointers, so no suppression can name them.
// The leak check ignores what the main thread allocates from before those constructors run
// until this program's own constructors start, which are checked again.
#include <sanitizer/lsan_interface.h>

namespace {

void ignoreLibraryConstructors()
{
    __lsan_disable();
}

__attribute__((constructor(101))) void checkFromHere()
{
    __lsan_enable();
}

}  // namespace

// Runs before any shared library's constructor (after the sanitizer's own start).
__attribute__((section(".preinit_array"), used)) void (*const orbaltIgnoreLibraryConstructors)()
    = ignoreLibraryConstructors;
