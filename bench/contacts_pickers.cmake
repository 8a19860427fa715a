# Benchmarks of the contact pickers in a 50,000-person corp of the loopback stand-in: opening the
# selector and one search keystroke, each beside a raw reference (one prepared query, rows
# bucketed by initial and sorted by plain code), and the conference picker's 全选 beside a raw
# loop that checks and inserts the same numbers into a hash set.
find_package(SQLite3 REQUIRED)
if(TARGET contacts_ui AND TARGET platformserver_core)
  orbalt_bench(NAME contacts_pickers_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContactPickersBenchmark.cpp
    LIBS contacts_ui platformserver_core SQLite::SQLite3)
endif()
