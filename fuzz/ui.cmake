# Fuzz target of platform/ui: image decoding (pictures come from servers and other users).
orbalt_fuzz(NAME fuzz_image_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageDecodeFuzzer.cpp
  LIBS ui
  CORPUS fuzz/corpus/fuzz_image_decode)
