# Fuzz target of testservers/platform and tools/wire: the stand-in's form and query parsing,
# the JSON value's write-and-read round trip, and the wire schema reader.
orbalt_fuzz(NAME fuzz_platformserver_wire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformServerWireFuzzer.cpp
  LIBS platformserver_core wire
  CORPUS fuzz/corpus/fuzz_platformserver_wire)
