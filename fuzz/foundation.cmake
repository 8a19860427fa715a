# Fuzz targets of platform/foundation: the JSON reader and the archive decoder.
orbalt_fuzz(NAME fuzz_json
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonFuzzer.cpp
  LIBS foundation
  CORPUS fuzz/corpus/fuzz_json)
find_package(ZLIB REQUIRED)
orbalt_fuzz(NAME fuzz_archive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveFuzzer.cpp
  LIBS foundation ZLIB::ZLIB
  CORPUS fuzz/corpus/fuzz_archive)
