# Benchmark of the mail engine: a 10,000-message folder's headers into the cache against a raw
# libetpan fetch of the same items, against Dovecot on loopback (tests/support/DovecotServer).
if(TARGET mail_engine AND TARGET testmail)
  find_library(BENCH_LIBETPAN_LIBRARY NAMES etpan REQUIRED)
  orbalt_bench(NAME mail_engine_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/JTMailCore2ManagerBenchmark.cpp
    LIBS mail_engine testsupport testmail ${BENCH_LIBETPAN_LIBRARY})
endif()
