# Benchmarks of app/Categories.
orbalt_bench(NAME categories_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CategoriesBenchmark.cpp
  LIBS categories)
