# Benchmarks of the work circle's notifications: 1,000 rows paged in by tens (merge and row
# heights) beside pango measuring the same texts, and scrolling them frame by frame at scale 2.
pkg_check_modules(WORKCIRCLE_NOTIFY_BENCH_DEPS REQUIRED IMPORTED_TARGET pangocairo)
if(TARGET workcircle_ui)
  orbalt_bench(NAME workcircle_notifications_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleNotificationsBenchmark.cpp
    LIBS workcircle_ui PkgConfig::WORKCIRCLE_NOTIFY_BENCH_DEPS)
endif()
