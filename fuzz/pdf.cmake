# Fuzz target of platform/ui/pdf: reading and drawing PDF files (attachments and cloud files).
orbalt_fuzz(NAME fuzz_pdf_pages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PdfPagesFuzzer.cpp
  LIBS ui_pdf
  CORPUS fuzz/corpus/fuzz_pdf_pages)
