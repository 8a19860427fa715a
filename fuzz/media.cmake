# Fuzz targets of platform/media: the player's opening of a file (mail attachments and cloud
# files under a video's or a song's name), through its helper process; and what a lying or
# broken helper sends back.
#
# fuzz_media_open: each input costs a helper process and up to four seconds, so the search is
# slow, and its seed pass alone takes longer than scripts/test's runs: the target counts
# -max_total_time from the end of its corpus (MediaOpenFuzzer.cpp says how). The corpus holds
# one small file of each kind the player meets, ordinary and hostile (playlists, manifests,
# pictures past the bound, files that crash or swamp a library). GLib's load-time constructors
# keep what they allocate without frame pointers to suppress it by: the leak check starts after
# them, as in the test programs.
orbalt_fuzz(NAME fuzz_media_open
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaOpenFuzzer.cpp
    ${ORBALT_ROOT}/tests/support/LeakCheckStart.cpp
  LIBS media
  CORPUS fuzz/corpus/fuzz_media_open
  LEAK_PASS)
# The helper's reports name our sources by this folder.
target_compile_definitions(fuzz_media_open PRIVATE ORBALT_SOURCE_DIR="${ORBALT_ROOT}")

# fuzz_media_wire: packets (and shared frame buffers) from a stand-in helper on a socket pair,
# interleaved with the player's commands.
orbalt_fuzz(NAME fuzz_media_wire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaWireFuzzer.cpp
    ${ORBALT_ROOT}/tests/support/LeakCheckStart.cpp
  LIBS media media_wire
  CORPUS fuzz/corpus/fuzz_media_wire
  LEAK_PASS)
