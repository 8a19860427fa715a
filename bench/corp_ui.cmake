# Benchmarks of app/UI/corp over the generated 50,000-person corp of the loopback stand-in: the
# member list (read, group and sort off main, the main thread's longest wait meanwhile, a frame
# at scale 2) and the phone-book invitation rows, each beside a raw reference in the same run.
find_package(SQLite3 REQUIRED)
if(TARGET corp_ui AND TARGET platformserver_core)
  orbalt_bench(NAME corp_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CorpMembershipBenchmark.cpp
    LIBS corp_ui platformserver_core SQLite::SQLite3)
endif()
