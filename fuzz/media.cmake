# Fuzz target of platform/media: the player's opening of a file (mail attachments and cloud
# files under a video's or a song's name). Each input costs a pipeline and up to two seconds,
# so the search is slow; the corpus holds one small file of each kind the player meets,
# ordinary and hostile (playlists, manifests, pictures past the bound).
# GLib's load-time constructors keep what they allocate without frame pointers to suppress it
# by: the leak check starts after them, as in the test programs.
orbalt_fuzz(NAME fuzz_media_open
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaOpenFuzzer.cpp
    ${ORBALT_ROOT}/tests/support/LeakCheckStart.cpp
  LIBS media
  CORPUS fuzz/corpus/fuzz_media_open
  LEAK_PASS)
