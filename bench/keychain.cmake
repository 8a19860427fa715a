# Benchmarks of the keychain's keyring: the main thread's longest stall through a sign-in and a
# sign-out with the desktop's keyring stopped, beside the file and an answering keyring. The
# program runs itself through tests/support/with-keyring.sh.
if(TARGET shell AND TARGET platformserver_core AND TARGET testkeyring)
  orbalt_bench(NAME keychain_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeychainStallBenchmark.cpp
    LIBS shell platformserver_core testkeyring)
endif()
