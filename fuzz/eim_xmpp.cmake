# Fuzz targets over app/EIM_XMPP's parsers and models, compiled in alone over the XML layer: the
# library itself brings the session, the outbox and telephony, which no parser needs.
if(TARGET xmpp)
  pkg_check_modules(FUZZ_EIM_ICU REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
  set(eim_dir ${ORBALT_ROOT}/app/EIM_XMPP)
  file(GLOB eim_models CONFIGURE_DEPENDS ${eim_dir}/Model/*.cpp)
  orbalt_library(NAME fuzz_eim_parsers
    SOURCES ${eim_models}
      ${eim_dir}/GroupChangeNotice.cpp ${eim_dir}/ImAddress.cpp ${eim_dir}/ImHelpers.cpp
      ${eim_dir}/NRIMError.cpp
      ${eim_dir}/NRIMPersonal.cpp ${eim_dir}/XmlMessageAccount.cpp ${eim_dir}/XmlMessageChat.cpp
      ${eim_dir}/XmlMessageGroup.cpp
    PUBLIC_LIBS xmpp foundation
    PRIVATE_LIBS PkgConfig::FUZZ_EIM_ICU)
  # The parsers of incoming stanzas and replies.
  orbalt_fuzz(NAME fuzz_im_parsers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImParsersFuzzer.cpp
    LIBS fuzz_eim_parsers
    CORPUS fuzz/corpus/fuzz_im_parsers)
  # app/UI/chat: the input bar's token rules and the mention extraction over arbitrary text, and
  # the WAV header read of a recording.
  orbalt_fuzz(NAME fuzz_chat_rules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatRulesFuzzer.cpp
      ${ORBALT_ROOT}/app/UI/chat/model/JTChatRules.cpp
    LIBS fuzz_eim_parsers
    CORPUS fuzz/corpus/fuzz_chat_rules)
endif()
