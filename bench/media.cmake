# The media player with its helper process against an in-process player, in the same run: tap to
# the first frame and to the first sound, the pictures' offset from the sound, and the app's memory
# while a video plays (bench/MediaPlayerBenchmark.cpp).
if(TARGET media AND TARGET media_pipeline AND TARGET testmedia)
  pkg_check_modules(MEDIA_BENCH_GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-base-1.0 gstreamer-app-1.0
    gstreamer-video-1.0)
  orbalt_bench(NAME media_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaPlayerBenchmark.cpp
    LIBS media media_pipeline testmedia testsound PkgConfig::MEDIA_BENCH_GST)
endif()
