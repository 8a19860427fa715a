# Fuzz target of app/UI/workCircle/logic: the answer parser over arbitrary JSON, compiled in
# alone over foundation, so the fuzz build needs none of the libraries under the work circle.
if(TARGET foundation)
  orbalt_fuzz(NAME fuzz_workcircle_answers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkCircleAnswerFuzzer.cpp
      ${ORBALT_ROOT}/app/UI/workCircle/logic/FindingdataAnalysis.cpp
    LIBS foundation
    CORPUS fuzz/corpus/fuzz_workcircle_answers)
endif()
