# Benchmark of the mail viewer: from the tap to the page text handed to the web view for a
# cached message with three inline pictures, against libetpan's MIME parse plus libxml2's parse
# and serialise of the same HTML in the same run.
if(TARGET mail_ui)
  pkg_check_modules(MAIL_VIEWER_BENCH_XML REQUIRED IMPORTED_TARGET libxml-2.0)
  find_library(MAIL_VIEWER_BENCH_ETPAN NAMES etpan REQUIRED)
  orbalt_bench(NAME mail_viewer_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailViewerOpenBenchmark.cpp
    LIBS mail_ui PkgConfig::MAIL_VIEWER_BENCH_XML ${MAIL_VIEWER_BENCH_ETPAN})
endif()
# Benchmark of the mail viewer under a private X server: from the tap to the engine's first
# snapshot of the laid-out page, against a bare ui::WebView loading the same page text in the
# same run.
if(TARGET mail_ui AND TARGET testsupport)
  orbalt_bench(NAME mail_viewer_snapshot_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailViewerSnapshotBenchmark.cpp
    LIBS mail_ui testsupport)
endif()
# The longest main-thread stall of opening a cached 20 MB mail with attachments and a 2 MB run of
# delimiter lines, through the engine's whole message and through the viewer, beside raw SQLite
# reading and the mail layer parsing the same message; and of the first open of a 20 MB mail
# fetched from Dovecot on loopback, beside libetpan fetching it and the mail layer parsing it.
if(TARGET mail_ui AND TARGET testmail)
  find_package(SQLite3 REQUIRED)
  find_library(MAIL_BODY_BENCH_ETPAN NAMES etpan REQUIRED)
  orbalt_bench(NAME mail_body_open_stall_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailBodyOpenStallBenchmark.cpp
    LIBS mail_ui testsupport testmail SQLite::SQLite3 ${MAIL_BODY_BENCH_ETPAN})
endif()
# Benchmark of a 12 MB text mail in the viewer under a private X server: from the body handed
# over to the page laid out and shown, against a bare ui::WebView laying out the same text as a
# plain <pre> page in the same run.
if(TARGET mail_ui AND TARGET testsupport)
  orbalt_bench(NAME mail_viewer_big_text_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailViewerBigTextBenchmark.cpp
    LIBS mail_ui testsupport)
endif()
