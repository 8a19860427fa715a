# Benchmarks of app/UI/account: from the login tap to the login notification against the
# loopback stand-in, with each step of the chain on its own for the breakdown.
if(TARGET account_ui AND TARGET platformserver_core)
  orbalt_bench(NAME account_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoginBenchmark.cpp
    LIBS account_ui platformserver_core)
endif()
