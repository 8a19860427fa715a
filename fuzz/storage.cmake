# Fuzz target of app/storage: inflating downloaded bytes and names turned into SQL text.
orbalt_fuzz(NAME fuzz_storage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageFuzzer.cpp
  LIBS storage
  CORPUS fuzz/corpus/fuzz_storage)
