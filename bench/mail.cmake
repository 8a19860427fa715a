# Benchmark of platform/mail's message side: opening a cached message (the cache read, parse,
# HTML rendering, sanitising) against libetpan's MIME parse plus libxml2's parse and serialise
# in the same run.
pkg_check_modules(MAIL_BENCH_XML REQUIRED IMPORTED_TARGET libxml-2.0)
find_library(MAIL_BENCH_ETPAN NAMES etpan REQUIRED)
orbalt_bench(NAME mail_mime_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMessageOpenBenchmark.cpp
  LIBS mail mail_engine PkgConfig::MAIL_BENCH_XML ${MAIL_BENCH_ETPAN})
