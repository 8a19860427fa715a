# Fuzz target of app/UI/chat: the input bar's token rules and the mention extraction over
# arbitrary text, and the WAV header read of a recording. The rules are compiled in alone, so
# the target needs no view library.
if(TARGET eim_xmpp)
  orbalt_fuzz(NAME fuzz_chat_rules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatRulesFuzzer.cpp
      ${ORBALT_ROOT}/app/UI/chat/model/JTChatRules.cpp
    LIBS eim_xmpp
    CORPUS fuzz/corpus/fuzz_chat_rules)
endif()
