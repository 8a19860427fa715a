# Benchmark of the global search: one keystroke over 50,000 people of a corp downloaded from the
# loopback stand-in, 100,000 messages and 1,000 tasks, to the drawn frame, beside the three raw
# store queries.
find_package(SQLite3 REQUIRED)
if(TARGET conversations_ui AND TARGET platformserver_core)
  orbalt_bench(NAME conversations_search_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlobalSearchBenchmark.cpp
    LIBS conversations_ui platformserver_core SQLite::SQLite3)
endif()
