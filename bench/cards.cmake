# Benchmarks of the business-card capture: the photo's decoding, scaling and JPEG encoding for
# the upload beside libjpeg-turbo and cairo doing the same directly.
pkg_check_modules(CARDS_BENCH_DEPS IMPORTED_TARGET cairo libjpeg libqrencode)
if(TARGET services_ui AND CARDS_BENCH_DEPS_FOUND)
  orbalt_bench(NAME cards_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BCardCaptureBenchmark.cpp
    LIBS services_ui PkgConfig::CARDS_BENCH_DEPS)
endif()
