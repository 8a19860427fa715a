// One initialisation of OpenSSL for the process, without the exit handler (TlsLibrary.h).
#include "platform/foundation/internal/TlsLibrary.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace foundation::internal {

bool initTlsLibrary()
{
    // libssl's initialisation is the superset libcurl and our sessions need; the flag reaches
    // the libcrypto initialisation it starts.
    static const bool started = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return started;
}

namespace {

// Before main(): a test's server thread may otherwise be the first to start OpenSSL.
[[maybe_unused]] const bool kStartedBeforeMain = initTlsLibrary();

}  // namespace

}  // namespace foundation::internal
