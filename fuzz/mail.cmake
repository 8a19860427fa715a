# Fuzz targets of platform/mail.

# Server answers through the IMAP stream driver into libetpan and our conversions.
orbalt_fuzz(NAME fuzz_imap_response
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImapResponseFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_imap_response
  LEAK_PASS)

# The message side: the parser with both renderings, the HTML sanitiser and the styled-text
# reader and writer.
orbalt_fuzz(NAME fuzz_mail_mime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMimeFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_mime)
