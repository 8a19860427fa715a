# Benchmarks of platform/ui: laying out and rendering a screen, text measuring, and scrolling
# a long table.
pkg_check_modules(UI_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo)
orbalt_bench(NAME ui_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiRenderBenchmark.cpp
  LIBS ui PkgConfig::UI_BENCH_DEPS)
orbalt_bench(NAME table_view_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableViewBenchmark.cpp
  LIBS ui)
# Animations: the frames of a push at scale 2 beside drawing two pictures by hand; a spinner's
# and a marquee's share of a core in the real window under Xvfb.
orbalt_bench(NAME animation_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AnimationBenchmark.cpp
  LIBS host ui testsupport)
