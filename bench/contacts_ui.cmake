# Benchmarks of app/UI/contacts in a 50,000-person corp of the loopback stand-in: opening the
# contacts tab, opening the drawer's tree, scrolling and a search keystroke, each beside a raw
# reference (prepared SQL stepped into structs, cairo and pango drawing the same rows).
find_package(SQLite3 REQUIRED)
if(TARGET contacts_ui AND TARGET platformserver_core)
  orbalt_bench(NAME contacts_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContactsTabBenchmark.cpp
    LIBS contacts_ui platformserver_core SQLite::SQLite3)
endif()
