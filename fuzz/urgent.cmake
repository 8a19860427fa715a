# Fuzz target of urgent letters: the letter parser, the bubble and pop-up rules over what it
# gives, and the reader report's update of a stored body. Compiled in alone over foundation.
if(TARGET foundation)
  orbalt_fuzz(NAME fuzz_urgent_letter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UrgentLetterFuzzer.cpp
      ${ORBALT_ROOT}/app/UI/chat/model/JTJmxObject.cpp ${ORBALT_ROOT}/app/UI/urgent/JTJmxRules.cpp
      ${ORBALT_ROOT}/app/UI/conversations/engine/JTLetterReport.cpp
    LIBS foundation
    CORPUS fuzz/corpus/fuzz_urgent_letter)
endif()
