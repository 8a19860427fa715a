# Fuzz target of platform/xmpp: the stream parser and the element parser.
orbalt_fuzz(NAME fuzz_xmpp_stream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmppStreamFuzzer.cpp
  LIBS xmpp
  CORPUS fuzz/corpus/fuzz_xmpp_stream)
