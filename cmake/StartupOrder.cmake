# Where the start's code lies in the executable.
#
# The start runs a few hundred of the program's functions, spread over its whole code, and the
# kernel maps the 64 KiB of file around every page it touches: left in link order, nearly all
# of the executable's code ends up resident after the first window. An optimised build puts
# each function in a section of its own and has the linker place the functions the start runs
# next to each other, in the order they first run, from cmake/startup-functions.txt. A name in
# the list the program no longer has is skipped and a function missing from it stays in link
# order, so a stale list costs memory, never correctness. bench/record-startup-order records a
# new list from a build configured with VANTRO_RECORD_STARTUP_ORDER.
#
# The same builds pack their relative relocations (DT_RELR, read by glibc 2.36 and later):
# the loader reads every relocation at each start, and the packed form is a few KiB instead of
# a third of a megabyte.
option(VANTRO_RECORD_STARTUP_ORDER
  "Instrument the application to record the functions its start runs (bench/record-startup-order)" OFF)
set(VANTRO_STARTUP_ORDER_FILE ${CMAKE_CURRENT_LIST_DIR}/startup-functions.txt)

if(VANTRO_RECORD_STARTUP_ORDER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTRO_RECORD_STARTUP_ORDER needs clang's -fsanitize-coverage")
  endif()
  # C++ only: the recorder is C, and instrumenting its own callback would recurse.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsanitize-coverage=func,trace-pc-guard>)
  set(_vantro_optimised_layout FALSE)
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT VANTRO_SANITIZE)
  # Both are lld's (the presets link with it); another linker keeps the plain layout.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--symbol-ordering-file=${VANTRO_STARTUP_ORDER_FILE}"
    VANTRO_LINKER_ORDERS_SYMBOLS)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VANTRO_LINKER_PACKS_RELOCATIONS)
  if(VANTRO_LINKER_ORDERS_SYMBOLS)
    add_compile_options(-ffunction-sections)
  endif()
  set(_vantro_optimised_layout TRUE)
else()
  set(_vantro_optimised_layout FALSE)
endif()

# Called on the application's executable once it is defined.
function(vantro_startup_layout target)
  if(VANTRO_RECORD_STARTUP_ORDER)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/bench/StartupOrderRecorder.c)
  elseif(_vantro_optimised_layout)
    if(VANTRO_LINKER_ORDERS_SYMBOLS)
      target_link_options(${target} PRIVATE
        "LINKER:--symbol-ordering-file=${VANTRO_STARTUP_ORDER_FILE}" "LINKER:--no-warn-symbol-ordering")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VANTRO_STARTUP_ORDER_FILE})
    endif()
    if(VANTRO_LINKER_PACKS_RELOCATIONS)
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()
