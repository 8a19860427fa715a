# Fuzz target of app/UI/workCircle/logic: the answer parser over arbitrary JSON, built from the
# headless logic library alone.
if(TARGET workcircle_logic)
  orbalt_fuzz(NAME fuzz_workcircle_answers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleAnswerFuzzer.cpp
    LIBS workcircle_logic
    CORPUS fuzz/corpus/fuzz_workcircle_answers)
endif()
