# Benchmark of the mailbox list: scrolling a cached 1,000-message mailbox a row a frame at
# scale 2, beside cairo and pango drawing the same rows directly in the same run.
if(TARGET mail_ui AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/JTMailListVCBenchmark.cpp)
  orbalt_bench(NAME mail_list_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTMailListVCBenchmark.cpp
    LIBS mail_ui)
endif()
# The longest main-thread stall of the drafts list with two kept drafts of 5 MB each: opening it
# and a kept-messages notice, beside raw SQLite reading and parsing the same two messages.
if(TARGET mail_ui AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/MailKeptDraftsStallBenchmark.cpp)
  find_package(SQLite3 REQUIRED)
  orbalt_bench(NAME mail_kept_drafts_stall_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailKeptDraftsStallBenchmark.cpp
    LIBS mail_ui SQLite::SQLite3)
endif()
