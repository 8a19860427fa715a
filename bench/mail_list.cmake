# Benchmark of the mailbox list: scrolling a cached 1,000-message mailbox a row a frame at
# scale 2, beside cairo and pango drawing the same rows directly in the same run.
if(TARGET mail_ui AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/JTMailListVCBenchmark.cpp)
  orbalt_bench(NAME mail_list_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTMailListVCBenchmark.cpp
    LIBS mail_ui)
endif()
