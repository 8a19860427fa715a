# The stand-in platform server's own figures: the raw libcurl baseline the REST client is
# compared with, and the large corp's contact download.
find_package(CURL REQUIRED)
if(TARGET platformserver_core)
  orbalt_bench(NAME platformserver_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformServerBenchmark.cpp
    LIBS platformserver_core wire CURL::libcurl)
endif()
