// The GObject types that threads of ours make through GIO's D-Bus and libsecret, registered and
// their classes initialised on one thread before any such thread starts.
//
// GLib's type system (2.74, Debian 12) can deadlock when one thread registers a type that adds
// an interface, which takes the lock that class initialisation holds, while another thread,
// inside a class's initialisation, waits for that same registration to end; a third thread
// that merely initialises a class then waits for good too. The keychain's worker (libsecret
// opening the Secret Service) and the modem watch (GDBus finding the system bus) both register
// GDBusConnection and its kin on first use, while the main thread makes its first pictures.
// So whoever starts such a thread calls prepareGObjectTypes() on the starting thread first,
// and the app calls it (with ui::Image::prepareDecoders) on its main thread before it starts
// any thread of its own.
#pragma once

namespace foundation {

// Registers the types and initialises their classes, once per process; later calls return at
// once, and a call made while another thread prepares waits for it. Touches no bus and no file.
void prepareGObjectTypes();

}  // namespace foundation
