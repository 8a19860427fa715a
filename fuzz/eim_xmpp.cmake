# Fuzz target of app/EIM_XMPP: the parsers of incoming stanzas and replies.
if(TARGET eim_xmpp)
  orbalt_fuzz(NAME fuzz_im_parsers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImParsersFuzzer.cpp
    LIBS eim_xmpp
    CORPUS fuzz/corpus/fuzz_im_parsers)
endif()
