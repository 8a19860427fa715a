# Benchmarks of app/UI/conversations: scrolling the conversation list, beside cairo and pango
# drawing the same rows directly.
if(TARGET conversations_ui)
  orbalt_bench(NAME conversations_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConversationListBenchmark.cpp
    LIBS conversations_ui)
endif()
# The longest main-thread stall of launching the conversation list of 2,000 conversations, a
# new message, a delete and coming back to its tab, beside the same actions on 20.
if(TARGET conversations_ui)
  orbalt_bench(NAME conversation_list_stall_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConversationListStallBenchmark.cpp
    LIBS conversations_ui)
endif()
