# Benchmark of app/UI/workCircle/logic: a type-1 answer of 1,000 moments parsed into records,
# beside parsing the same body alone.
if(TARGET workcircle_logic)
  orbalt_bench(NAME workcircle_logic_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleParseBenchmark.cpp
    LIBS workcircle_logic)
endif()
