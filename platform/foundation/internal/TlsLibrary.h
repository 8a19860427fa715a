// OpenSSL's process-wide state, kept until the process is gone. Threads that may outlive main()
// (a closed mail session's thread releasing its connection, the HTTP and XMPP I/O threads) free
// and use TLS objects whenever they get to run, also while the process exits. OpenSSL's own exit
// handler frees its tables and locks, and a thread inside OpenSSL at that moment crashes; so
// that handler is never registered.
#pragma once

namespace foundation::internal {

// Initialises libcrypto and libssl without their exit-time clean-up. Idempotent, any thread;
// false when OpenSSL cannot start. Also runs during the static initialisation of every program
// that links it, ahead of any other first use (a test's own TLS server, libcurl), since only
// OpenSSL's first initialisation decides whether the clean-up runs at exit.
bool initTlsLibrary();

}  // namespace foundation::internal
