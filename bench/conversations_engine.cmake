# Benchmarks of the conversation engine: one-to-one messages through the receive path against
# raw prepared inserts of the same rows.
find_package(SQLite3 REQUIRED)
if(TARGET conversations_engine)
  orbalt_bench(NAME conversations_engine_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTConversationEngineBenchmark.cpp
    LIBS conversations_engine SQLite::SQLite3)
endif()
