# Benchmarks of the chat screen: opening 2,000 stored texts to the first frame beside SQLite,
# pango and cairo doing the same directly; a scrolling frame; the main queue while a minute of
# recording is converted and sent to the IM stand-in.
find_package(SQLite3 REQUIRED)
pkg_check_modules(CHAT_SCREEN_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo)
if(TARGET chat_ui AND TARGET imserver_core)
  orbalt_bench(NAME chat_screen_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatScreenBenchmark.cpp
    LIBS chat_ui imserver_core SQLite::SQLite3 PkgConfig::CHAT_SCREEN_BENCH_DEPS)
endif()
