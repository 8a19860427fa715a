# Benchmarks of app/EIM_XMPP: message parsing and archiving.
if(TARGET eim_xmpp)
  orbalt_bench(NAME eim_xmpp_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageModelBenchmark.cpp
    LIBS eim_xmpp)
endif()
