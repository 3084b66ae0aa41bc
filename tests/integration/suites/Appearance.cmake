# The desktop portal's colour-scheme setting, read and followed on a private session bus.
vantro_add_integration_suite(integration_Appearance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Appearance/PortalColorSchemeSourceIntegrationTest.cpp
  TIMEOUT 60)
