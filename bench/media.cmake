# First frame of a 720p video: the app's media player (decoded off the main thread, the frame
# handed to the main run loop) against a bare playbin prerolling into an app sink, same run.
if(TARGET media AND TARGET testmedia)
  pkg_check_modules(MEDIA_BENCH_GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0)
  orbalt_bench(NAME media_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaPlayerBenchmark.cpp
    LIBS media testmedia PkgConfig::MEDIA_BENCH_GST)
endif()
