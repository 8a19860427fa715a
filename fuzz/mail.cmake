# Fuzz target of platform/mail's message side: the parser with both renderings, the HTML
# sanitiser and the styled-text reader and writer.
orbalt_fuzz(NAME fuzz_mail_mime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMimeFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_mime)
