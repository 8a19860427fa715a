# Fuzz targets of platform/foundation: the JSON reader, the archive decoder and the property-list
# reader.
orbalt_fuzz(NAME fuzz_json
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonFuzzer.cpp
  LIBS foundation
  CORPUS fuzz/corpus/fuzz_json)
find_package(ZLIB REQUIRED)
orbalt_fuzz(NAME fuzz_archive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveFuzzer.cpp
  LIBS foundation ZLIB::ZLIB
  CORPUS fuzz/corpus/fuzz_archive)
orbalt_fuzz(NAME fuzz_plist
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PropertyListFuzzer.cpp
  LIBS foundation
  CORPUS fuzz/corpus/fuzz_plist)
