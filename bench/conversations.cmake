# Benchmarks of app/conversations: storing and paging messages against raw SQLite.
find_package(SQLite3 REQUIRED)
if(TARGET conversations)
  orbalt_bench(NAME conversations_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTIMSessionDataBaseNewBenchmark.cpp
    LIBS conversations SQLite::SQLite3)
endif()
