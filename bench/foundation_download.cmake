# foundation::DownloadTask: a 50 MB download into a file against libcurl writing it directly.
find_package(CURL REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
orbalt_bench(NAME download_task_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DownloadTaskBenchmark.cpp
  LIBS foundation CURL::libcurl PkgConfig::HTTPLIB)
