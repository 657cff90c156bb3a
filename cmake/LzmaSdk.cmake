# The public-domain LZMA SDK, compiled from the C sources that Debian's
# lzma-dev package installs. Nothing of it is kept in this repository.
set(LZMA_SDK_DIR "/usr/include/lzma" CACHE PATH "Folder with LzmaEnc.c, LzmaDec.c and LzFind.c")

foreach(source LzmaEnc.c LzmaDec.c LzFind.c LzmaEnc.h LzmaDec.h LzFind.h Types.h)
  if(NOT EXISTS "${LZMA_SDK_DIR}/${source}")
    message(FATAL_ERROR
      "The LZMA SDK source ${source} is missing from ${LZMA_SDK_DIR}.\n"
      "Install it with: apt-get install lzma-dev\n"
      "or point LZMA_SDK_DIR at a folder that holds the SDK's C sources.")
  endif()
endforeach()

add_library(lzmasdk STATIC
  ${LZMA_SDK_DIR}/LzmaEnc.c
  ${LZMA_SDK_DIR}/LzmaDec.c
  ${LZMA_SDK_DIR}/LzFind.c)
# Single-threaded coder: no match-finder thread.
target_compile_definitions(lzmasdk PUBLIC _7ZIP_ST)
target_include_directories(lzmasdk SYSTEM PUBLIC ${LZMA_SDK_DIR})
set_target_properties(lzmasdk PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
target_compile_options(lzmasdk PRIVATE -w)
