# Fuzz target of testservers/im: the stand-in server's stream parser and serialiser, compiled in
# alone.
find_package(EXPAT REQUIRED)
orbalt_fuzz(NAME fuzz_imserver_stream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImServerStreamFuzzer.cpp
    ${ORBALT_ROOT}/testservers/im/internal/Xml.cpp
  LIBS EXPAT::EXPAT
  CORPUS fuzz/corpus/fuzz_imserver_stream)
