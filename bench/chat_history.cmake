# Benchmark of the cloud history screen: a page of 20 from the IM stand-in shown, beside libcurl,
# simdjson and libxml2 doing the same request and parsing directly.
pkg_check_modules(CHAT_HISTORY_BENCH_DEPS REQUIRED IMPORTED_TARGET libcurl libxml-2.0 simdjson)
if(TARGET chat_ui AND TARGET imserver_core)
  orbalt_bench(NAME chat_history_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloudHistoryBenchmark.cpp
    LIBS chat_ui imserver_core PkgConfig::CHAT_HISTORY_BENCH_DEPS)
endif()
