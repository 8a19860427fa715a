# Fuzz target of app/Categories: the text helpers that read outside input.
orbalt_fuzz(NAME fuzz_categories_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CategoriesTextFuzzer.cpp
  LIBS categories
  CORPUS fuzz/corpus/fuzz_categories_text)
