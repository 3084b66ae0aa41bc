vantro_add_integration_suite(integration_Audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Audio/AudioCaptureIntegrationTest.cpp
  FACILITIES pulse
  TIMEOUT 120)
