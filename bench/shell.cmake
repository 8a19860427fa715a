# Benchmarks of app/shell: the app's launch from nothing to the first frame of the login screen.
if(TARGET shell)
  orbalt_bench(NAME shell_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellBenchmark.cpp
    LIBS shell testsupport)
  # The whole-process measures run the app executable itself (defined beside `shell`).
  add_dependencies(shell_bench orbalt)
  target_compile_definitions(shell_bench PRIVATE ORBALT_APP_PATH="$<TARGET_FILE:orbalt>")
endif()
