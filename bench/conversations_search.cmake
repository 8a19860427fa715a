# Benchmarks of the chat-record search: over the current store against the raw instr() query,
# over the older store against unarchiving and scanning directly, and per keystroke.
find_package(SQLite3 REQUIRED)
if(TARGET conversations_engine)
  orbalt_bench(NAME conversations_search_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTChatRecordSearchBenchmark.cpp
    LIBS conversations_engine SQLite::SQLite3)
endif()
