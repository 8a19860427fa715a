# Benchmarks of platform/xmpp: stream parsing and dispatch against raw expat on the same bytes,
# and message round trips between two of our clients through a local Prosody.
find_package(EXPAT REQUIRED)
find_package(GTest REQUIRED)
orbalt_bench(NAME xmpp_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmppStreamBenchmark.cpp
          ${ORBALT_ROOT}/tests/platform/xmpp/ProsodyServer.cpp
          ${ORBALT_ROOT}/tests/support/LoopbackSocket.cpp
  LIBS xmpp EXPAT::EXPAT GTest::gtest)
target_compile_definitions(xmpp_bench PRIVATE ORBALT_BINARY_DIR="${CMAKE_BINARY_DIR}")
