# The latency probe (tests/integration/LatencyProbe): a tool on the end-to-end harness, built
# with the suites but never registered as a test (it measures; nothing here is timed in CI).
# Run it by hand inside the end-to-end desktop (docs/DEVELOPMENT.md).
# VANTRO_E2E_HARNESS_SOURCES comes from suites/EndToEnd.cmake, read before this file.
add_executable(dictation_latency_probe
  ${CMAKE_CURRENT_LIST_DIR}/../LatencyProbe/DictationLatencyProbe.cpp ${VANTRO_E2E_HARNESS_SOURCES}
  ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
target_include_directories(dictation_latency_probe PRIVATE ${VANTRO_E2E_DIR})
target_link_libraries(dictation_latency_probe PRIVATE vantro_test_support)
vantro_warnings(dictation_latency_probe)
vantro_enable_automoc(dictation_latency_probe NO_PCH_FOR_MOCS)
target_compile_definitions(dictation_latency_probe PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
  VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json"
  PASTE_TARGET_WINDOW="$<TARGET_FILE:paste_target_window>")
add_dependencies(dictation_latency_probe vantro-local-service vantro paste_target_window)
