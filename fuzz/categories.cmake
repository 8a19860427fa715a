# Fuzz target of app/Categories: the text helpers that read outside input.
orbalt_fuzz(NAME fuzz_categories_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CategoriesTextFuzzer.cpp
  LIBS categories
  CORPUS fuzz/corpus/fuzz_categories_text)
# AMR voice messages from peers, and WAV input to the encoder.
orbalt_fuzz(NAME fuzz_amr_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AmrDecodeFuzzer.cpp
  LIBS categories
  CORPUS fuzz/corpus/fuzz_amr_decode)
