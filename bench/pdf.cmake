# The PDF viewer's first page against poppler drawing it alone.
pkg_check_modules(PDF_BENCH_DEPS REQUIRED IMPORTED_TARGET poppler-glib cairo)
if(TARGET testpdf)
  orbalt_bench(NAME pdf_view_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PdfViewBenchmark.cpp
    LIBS ui_pdf testpdf PkgConfig::PDF_BENCH_DEPS)
endif()
