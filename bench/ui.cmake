# Benchmarks of platform/ui: laying out and rendering a screen, and text measuring.
pkg_check_modules(UI_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo)
orbalt_bench(NAME ui_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiRenderBenchmark.cpp
  LIBS ui PkgConfig::UI_BENCH_DEPS)
