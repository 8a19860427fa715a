# Benchmarks of app/shell: the app's launch from nothing to the first frame of the login screen.
if(TARGET shell)
  orbalt_bench(NAME shell_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellBenchmark.cpp
    LIBS shell)
endif()
