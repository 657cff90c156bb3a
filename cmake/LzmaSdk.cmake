# The public-domain LZMA SDK, compiled from the C sources that Debian's
# lzma-dev package installs (version 9.22): its encoder, which writes what
# `brindlemox e` writes, and its types, which the project's code uses.
# Nothing of it is kept in this repository.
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
  ${LZMA_SDK_DIR}/LzFind.c)
# Single-threaded coder: no match-finder thread.
target_compile_definitions(lzmasdk PUBLIC _7ZIP_ST)
target_include_directories(lzmasdk SYSTEM PUBLIC ${LZMA_SDK_DIR})
set_target_properties(lzmasdk PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
target_compile_options(lzmasdk PRIVATE -w)

# The decoder. scripts/setup fetches the LZMA SDK 25.01 (the C and Asm
# folders of Debian trixie's 7zip source package) and the asmc assembler
# into build/trixie/; its x86-64 assembly decoder loop decodes about a
# quarter faster than 9.22's C. Without them the build uses 9.22's decoder
# and says so in one line. Every build folder takes them from the same place.
set(LZMA_DECODER_SDK_DIR "${PROJECT_SOURCE_DIR}/build/trixie" CACHE PATH
    "Folder where scripts/setup unpacks the LZMA SDK 25.01 (7zip/) and asmc (asmc/)")
set(decoder_sources "${LZMA_DECODER_SDK_DIR}/7zip")
set(decoder_assembler "${LZMA_DECODER_SDK_DIR}/asmc/usr/bin/asmc")
set(decoder_loop "${decoder_sources}/Asm/x86/LzmaDecOpt.asm")
if(EXISTS "${LZMA_DECODER_SDK_DIR}/ready" AND EXISTS "${decoder_sources}/C/LzmaDec.c"
   AND EXISTS "${decoder_loop}" AND EXISTS "${decoder_assembler}"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(decoder_object "${CMAKE_CURRENT_BINARY_DIR}/LzmaDecOpt.o")
  add_custom_command(OUTPUT "${decoder_object}"
    COMMAND "${decoder_assembler}" -nologo -elf64 -DABI_LINUX -fpic -c "-Fo${decoder_object}" "${decoder_loop}"
            > /dev/null
    DEPENDS "${decoder_loop}" VERBATIM)
  add_library(lzmadec STATIC "${decoder_sources}/C/LzmaDec.c" "${decoder_object}")
  target_compile_definitions(lzmadec PUBLIC Z7_ST PRIVATE Z7_LZMA_DEC_OPT)
  target_include_directories(lzmadec SYSTEM PUBLIC "${decoder_sources}/C")
  # The assembler writes no note on the stack's use; without this the
  # linker would make the programs' stacks executable.
  target_link_options(lzmadec INTERFACE -Wl,-z,noexecstack)
  set(BRINDLEMOX_DECODER_NAME "LZMA SDK 25.01 with its x86-64 assembly loop")
  message(STATUS "LZMA decoder: ${BRINDLEMOX_DECODER_NAME} (Debian trixie's 7zip, from ${LZMA_DECODER_SDK_DIR})")
else()
  add_library(lzmadec STATIC ${LZMA_SDK_DIR}/LzmaDec.c)
  target_compile_definitions(lzmadec PUBLIC _7ZIP_ST)
  target_include_directories(lzmadec SYSTEM PUBLIC ${LZMA_SDK_DIR})
  set(BRINDLEMOX_DECODER_NAME "LZMA SDK 9.22 C")
  set(fetch_note "scripts/setup fetches it")
  if(EXISTS "${LZMA_DECODER_SDK_DIR}/failed")
    file(STRINGS "${LZMA_DECODER_SDK_DIR}/failed" fetch_note LIMIT_COUNT 1)
    string(PREPEND fetch_note "scripts/setup's fetch failed: ")
  endif()
  message(NOTICE "brindlemox: no LZMA SDK 25.01 in ${LZMA_DECODER_SDK_DIR} (${fetch_note}): "
                 "this build decodes with the slower LZMA SDK 9.22 C decoder of lzma-dev")
endif()
set_target_properties(lzmadec PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
target_compile_options(lzmadec PRIVATE -w)

# 9.22's decoder beside the one in use, its functions renamed so that both
# fit in one program: the fuzz target that checks one against the other,
# and decode_bench.
set(reference_decoder_names LzmaProps_Decode LzmaDec_InitDicAndState LzmaDec_Init LzmaDec_AllocateProbs
    LzmaDec_FreeProbs LzmaDec_Allocate LzmaDec_Free LzmaDec_DecodeToDic LzmaDec_DecodeToBuf LzmaDecode)
set(reference_decoder_renames)
foreach(name ${reference_decoder_names})
  list(APPEND reference_decoder_renames ${name}=Reference_${name})
endforeach()
add_library(lzmadec_reference STATIC ${LZMA_SDK_DIR}/LzmaDec.c)
target_compile_definitions(lzmadec_reference PUBLIC _7ZIP_ST ${reference_decoder_renames})
target_include_directories(lzmadec_reference SYSTEM PUBLIC ${LZMA_SDK_DIR})
set_target_properties(lzmadec_reference PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
target_compile_options(lzmadec_reference PRIVATE -w)
