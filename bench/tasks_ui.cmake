# Benchmarks of app/UI/tasks, each beside its raw reference in the same run: the task list of
# 1,000 stored tasks after a 304 answer on the loopback stand-in (TaskListBenchmark.cpp), and a
# task's discussion of 5,000 entries opened and scrolled beside a prepared sqlite3 SELECT of the
# same rows and pango measuring the same texts (TaskChatBenchmark.cpp).
pkg_check_modules(TASKS_UI_BENCH_DEPS REQUIRED IMPORTED_TARGET pangocairo sqlite3)
if(TARGET tasks_ui AND TARGET platformserver_core
    AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/TaskListBenchmark.cpp)
  orbalt_bench(NAME tasks_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskListBenchmark.cpp
    LIBS tasks_ui platformserver_core PkgConfig::TASKS_UI_BENCH_DEPS)
endif()
if(TARGET tasks_ui AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/TaskChatBenchmark.cpp)
  orbalt_bench(NAME task_chat_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskChatBenchmark.cpp
    LIBS tasks_ui PkgConfig::TASKS_UI_BENCH_DEPS)
endif()
# The longest main-thread stall of opening, refreshing and live-updating the task list of 5,000
# tasks, beside the same actions on 50 in the same run.
if(TARGET tasks_ui AND TARGET platformserver_core
    AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/TaskListStallBenchmark.cpp)
  orbalt_bench(NAME task_list_stall_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskListStallBenchmark.cpp
    LIBS tasks_ui platformserver_core PkgConfig::TASKS_UI_BENCH_DEPS)
endif()
