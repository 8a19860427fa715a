# Benchmarks of app/UI/workCircle: laying out 1,000 moments beside pango measuring the same
# strings at the same widths, and scrolling them frame by frame at scale 2.
pkg_check_modules(WORKCIRCLE_BENCH_DEPS REQUIRED IMPORTED_TARGET pangocairo)
if(TARGET workcircle_ui)
  orbalt_bench(NAME workcircle_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleBenchmark.cpp
    LIBS workcircle_ui PkgConfig::WORKCIRCLE_BENCH_DEPS)
endif()
