# Benchmarks of app/service: the whole corp contacts sync against a raw pipeline.
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(TARGET service AND TARGET platformserver_core)
  orbalt_bench(NAME service_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SyncBenchmark.cpp
    LIBS service platformserver_core CURL::libcurl ZLIB::ZLIB SQLite::SQLite3
      PkgConfig::SIMDJSON PkgConfig::HTTPLIB)
endif()
