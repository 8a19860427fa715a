# Benchmarks of the chat's input bar: a keystroke in a long text beside pango measuring it.
if(TARGET chat_ui)
  orbalt_bench(NAME chat_toolbar_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTChatToolbarBenchmark.cpp
    LIBS chat_ui)
endif()
