# Benchmarks of the moment detail: 2,000 comments paged in by tens (merge and row heights)
# beside pango measuring the same texts, and scrolling them frame by frame at scale 2.
pkg_check_modules(WORKCIRCLE_DETAIL_BENCH_DEPS REQUIRED IMPORTED_TARGET pangocairo)
if(TARGET workcircle_ui)
  orbalt_bench(NAME workcircle_detail_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleDetailBenchmark.cpp
    LIBS workcircle_ui PkgConfig::WORKCIRCLE_DETAIL_BENCH_DEPS)
endif()
