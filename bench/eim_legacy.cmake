# The IM library's older interface beside the facade: texts sent and settled through the IM
# stand-in, and the cost of settling receipts while older-interface sends wait.
if(TARGET eim_legacy AND TARGET imserver_core)
  orbalt_bench(NAME legacy_send_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LegacySendBenchmark.cpp
    LIBS eim_legacy eim_xmpp imserver_core)
endif()
