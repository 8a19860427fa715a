# Benchmarks of opening long chats: a chat of 20,000 messages to its first frame beside one of
# 50, scrolling up through the whole history step by step, and memory after leaving 10 of them.
if(TARGET chat_ui)
  orbalt_bench(NAME chat_opening_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatOpeningBenchmark.cpp
    LIBS chat_ui)
endif()
