# Fuzz targets of platform/mail.

# Server answers through the IMAP stream driver into libetpan and our conversions.
orbalt_fuzz(NAME fuzz_imap_response
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImapResponseFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_imap_response
  LEAK_PASS)

# Messages: the parser with its HTML and plain-text renderings. Charset detection and the
# renderings read the whole body, so an input costs by its length; 2 KB holds a multipart
# message of several parts, encoded headers and a nesting some dozens deep.
orbalt_fuzz(NAME fuzz_mail_mime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMimeFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_mime
  MAX_LEN 2048)

# HTML: the sanitiser and the styled-text reader and writer. Three parses an input, each
# costing by its length; 1 KB holds any mix of the elements, attributes and styles they read.
orbalt_fuzz(NAME fuzz_mail_html
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailHtmlFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_html
  MAX_LEN 1024)
