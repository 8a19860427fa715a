# Benchmarks of app/UI/chat: a screen of ten bubbles drawn, a long conversation's rows measured
# and a received voice stored, each beside cairo, pango or opencore-amr doing the same directly.
pkg_check_modules(CHAT_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo opencore-amrnb)
if(TARGET chat_ui)
  orbalt_bench(NAME chat_ui_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatBubblesBenchmark.cpp
    LIBS chat_ui PkgConfig::CHAT_BENCH_DEPS)
endif()
