# Benchmarks of the chat's voice input: one tick of the recording indicator's level wave.
if(TARGET chat_ui)
  orbalt_bench(NAME chat_voice_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceWaveBenchmark.cpp
    LIBS chat_ui)
endif()
