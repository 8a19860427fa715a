# The card page's QR code: ui::QRCode's bitmap of a 300-character card address at 240 points
# (scale 2), beside libqrencode and cairo filling the same modules directly.
pkg_check_modules(SHARING_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo libqrencode)
orbalt_bench(NAME sharing_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QRCodeBenchmark.cpp
  LIBS sharing_ui PkgConfig::SHARING_BENCH_DEPS)
