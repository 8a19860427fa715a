# Benchmarks of app/UI/workapps: a 1,000-file cloud folder shown and scrolled, against libcurl,
# simdjson and direct drawing.
find_package(CURL REQUIRED)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
if(TARGET workapps_ui AND TARGET platformserver_core)
  orbalt_bench(NAME workapps_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloudFolderBenchmark.cpp
    LIBS workapps_ui platformserver_core CURL::libcurl PkgConfig::SIMDJSON)
endif()
