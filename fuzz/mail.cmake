# Fuzz targets of platform/mail.

# Server answers through the IMAP stream driver into libetpan and our conversions.
orbalt_fuzz(NAME fuzz_imap_response
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImapResponseFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_imap_response
  LEAK_PASS)

# Messages: the parser, and the parser with its HTML and plain-text renderings. The decoders,
# charset detection and the renderings read the whole body, so an input costs by its length;
# 2 KB holds a multipart message of several parts, encoded headers and a nesting some dozens
# deep. The renderings and their charset detection took about a third of the time of a target
# that did both, so the parser alone is searched by a target of its own.
orbalt_fuzz(NAME fuzz_mail_mime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMimeFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_mime
  MAX_LEN 2048)
orbalt_fuzz(NAME fuzz_mail_rendering
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailRenderingFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_rendering
  MAX_LEN 2048)

# HTML: the sanitiser and the styled-text reader and writer. Three parses an input, each
# costing by its length; 1 KB holds any mix of the elements, attributes and styles they read.
orbalt_fuzz(NAME fuzz_mail_html
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailHtmlFuzzer.cpp
  LIBS mail
  CORPUS fuzz/corpus/fuzz_mail_html
  MAX_LEN 1024)
