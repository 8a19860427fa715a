# Fuzz targets of app/Categories, compiled in alone over foundation: the library itself brings
# the device layer, which none of the helpers read here needs.
pkg_check_modules(FUZZ_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FUZZ_AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
set(categories_dir ${ORBALT_ROOT}/app/Categories)
# The text helpers that read outside input.
orbalt_fuzz(NAME fuzz_categories_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CategoriesTextFuzzer.cpp
    ${categories_dir}/DateHelpers.cpp ${categories_dir}/DeviceLocale.cpp
    ${categories_dir}/Encodings.cpp ${categories_dir}/StringConversions.cpp
    ${categories_dir}/StringNumbers.cpp ${categories_dir}/StringTests.cpp
    ${categories_dir}/URLEX.cpp ${categories_dir}/ValueAccess.cpp
  LIBS foundation PkgConfig::FUZZ_ICU
  CORPUS fuzz/corpus/fuzz_categories_text)
# AMR voice messages from peers, and WAV input to the encoder.
orbalt_fuzz(NAME fuzz_amr_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AmrDecodeFuzzer.cpp ${categories_dir}/internal/AmrCodec.cpp
  LIBS foundation PkgConfig::FUZZ_AMRNB
  CORPUS fuzz/corpus/fuzz_amr_decode)
