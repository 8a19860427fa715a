# Memory over a long session: screens pushed and popped and alerts shown and dismissed on the
# real clock.
orbalt_bench(NAME screen_memory_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenMemoryBenchmark.cpp
  LIBS ui)
