# Fuzz target of testservers/im: the stand-in server's stream parser and serialiser.
orbalt_fuzz(NAME fuzz_imserver_stream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImServerStreamFuzzer.cpp
  LIBS imserver_core
  CORPUS fuzz/corpus/fuzz_imserver_stream)
