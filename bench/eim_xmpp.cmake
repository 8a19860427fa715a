# Benchmarks of app/EIM_XMPP: message parsing and archiving; text messages end to end through
# the IM stand-in against bare streams, and the receive path's own cost.
if(TARGET eim_xmpp)
  orbalt_bench(NAME eim_xmpp_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageModelBenchmark.cpp
    LIBS eim_xmpp)
endif()
if(TARGET eim_xmpp AND TARGET imserver_core)
  orbalt_bench(NAME im_messaging_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImMessagingBenchmark.cpp
    LIBS eim_xmpp imserver_core)
endif()
# A 10 MB video sent to the IM stand-in: the main thread's share beside reading the file once.
if(TARGET eim_xmpp AND TARGET imserver_core)
  orbalt_bench(NAME media_send_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaSendBenchmark.cpp
    LIBS eim_xmpp imserver_core)
endif()
