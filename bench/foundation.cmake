# Benchmarks of platform/foundation.
find_package(simdjson REQUIRED)
orbalt_bench(NAME foundation_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ValueBenchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelRegistryBenchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DispatchQueueBenchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocaleBenchmark.cpp
  LIBS foundation simdjson::simdjson)
