# Benchmarks of the group settings: a 200-member group from the server's detail answer to the
# member grid's first frame, beside prepared SQLite look-ups and cairo/pango drawing the same
# items directly.
pkg_check_modules(CHAT_GROUP_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo sqlite3)
if(TARGET chat_ui)
  orbalt_bench(NAME chat_group_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GroupSettingsBenchmark.cpp
    LIBS chat_ui PkgConfig::CHAT_GROUP_BENCH_DEPS)
endif()
# The longest main-thread stall of opening the group settings and the member selector of a
# 500-member group, beside the same screens of a 10-member group.
if(TARGET chat_ui)
  orbalt_bench(NAME group_stall_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GroupStallBenchmark.cpp
    LIBS chat_ui)
endif()
