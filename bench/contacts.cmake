# Benchmarks of app/contacts: the store's contact search against the raw SQL query.
find_package(SQLite3 REQUIRED)
if(TARGET contacts)
  orbalt_bench(NAME contacts_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContactsBenchmark.cpp
    LIBS contacts SQLite::SQLite3)
endif()
