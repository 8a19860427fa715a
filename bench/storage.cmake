# Benchmarks of app/storage: the SQL builder against raw sqlite3 doing the same work.
find_package(SQLite3 REQUIRED)
orbalt_bench(NAME storage_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTDBHelperBenchmark.cpp
  LIBS storage SQLite::SQLite3)
