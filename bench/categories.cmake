# Benchmarks of app/Categories.
orbalt_bench(NAME categories_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CategoriesBenchmark.cpp
  LIBS categories)
# Voice conversion (WAV ⇄ AMR) of a 60-second recording.
orbalt_bench(NAME voice_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceBenchmark.cpp
  LIBS categories)
