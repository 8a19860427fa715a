# Benchmarks of app/api against the in-process stand-in platform server.
find_package(CURL REQUIRED)
if(TARGET api AND TARGET platformserver_core)
  orbalt_bench(NAME api_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTPlatformAPIBenchmark.cpp
    LIBS api platformserver_core CURL::libcurl)
endif()
if(TARGET api_bench)
  add_dependencies(api_bench orbalt-platformserver)
  target_compile_definitions(api_bench PRIVATE ORBALT_PLATFORMSERVER_EXE="$<TARGET_FILE:orbalt-platformserver>")
endif()
