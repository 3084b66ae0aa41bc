vantro_add_integration_suite(integration_Audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Audio/AudioCaptureIntegrationTest.cpp
  FACILITIES pulse
  TIMEOUT 120)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../Audio/AudioCaptureIntegrationTest.cpp
  PROPERTIES COMPILE_DEFINITIONS VANTRO_LIBSOXR_FILE="${VANTRO_LIBSOXR_FILE}")
