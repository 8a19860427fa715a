# Benchmarks of app/UI/conversations: scrolling the conversation list, beside cairo and pango
# drawing the same rows directly.
if(TARGET conversations_ui)
  orbalt_bench(NAME conversations_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConversationListBenchmark.cpp
    LIBS conversations_ui)
endif()
