# Integration suites (one file per area in suites/, e.g. suites/Audio.cmake) run inside tests/integration/desktop-session, which starts the
# facilities they name (x11, atspi, keyring, pulse, tray) and skips with a reason when
# one cannot start.
set(VANTRO_DESKTOP_SESSION ${CMAKE_CURRENT_LIST_DIR}/desktop-session)

# vantro_add_integration_suite(name SOURCES ... [FACILITIES x11 pulse ...] [TIMEOUT s])
# Registers the whole executable as one CTest test, labelled "integration" plus one label
# per facility, so `ctest -L pulse` runs only what needs PulseAudio.
function(vantro_add_integration_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;FACILITIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
  target_link_libraries(${name} PRIVATE vantro_test_support)
  vantro_warnings(${name})
  vantro_test_optimisation(${name})
  target_precompile_headers(${name} REUSE_FROM vantro_test_pch)
  vantro_enable_automoc(${name} NO_PCH_FOR_MOCS)
  set(flags "")
  foreach(facility ${ARG_FACILITIES})
    list(APPEND flags --${facility})
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  set(platform "QT_QPA_PLATFORM=offscreen")
  if("x11" IN_LIST ARG_FACILITIES OR "atspi" IN_LIST ARG_FACILITIES OR "tray" IN_LIST ARG_FACILITIES)
    set(platform "QT_QPA_PLATFORM=xcb")
  endif()
  add_test(NAME ${name}
    COMMAND ${VANTRO_DESKTOP_SESSION} ${flags} -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    LABELS "integration;${ARG_FACILITIES}"
    TIMEOUT ${ARG_TIMEOUT}
    SKIP_RETURN_CODE 77
    RUN_SERIAL TRUE
    ENVIRONMENT "${platform};VANTRO_APP=$<TARGET_FILE:vantro>;VANTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

file(GLOB VANTRO_INTEGRATION_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/suites/*.cmake)
foreach(file ${VANTRO_INTEGRATION_FILES})
  include(${file})
endforeach()
