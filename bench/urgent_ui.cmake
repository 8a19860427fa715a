# Benchmarks of urgent letters: a chat of 1,000 letters measured, built and scrolled beside pango
# measuring the same texts, and one reader report over 10,000 stored messages beside SQLite.
find_package(SQLite3 REQUIRED)
pkg_check_modules(URGENT_BENCH_DEPS REQUIRED IMPORTED_TARGET pangocairo)
if(TARGET urgent_ui)
  orbalt_bench(NAME urgent_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UrgentLettersBenchmark.cpp
    LIBS urgent_ui SQLite::SQLite3 PkgConfig::URGENT_BENCH_DEPS)
endif()
