# The desktop portal's settings, read and followed on a private session bus: the colour scheme
# and the reduce-motion setting. The colour scheme's tests register first (the sources' order):
# the first of them runs before anything of D-Bus was used in the process.
vantro_add_integration_suite(integration_Appearance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Appearance/PortalColorSchemeSourceIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Appearance/PortalReduceMotionSourceIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Appearance/FakeSettingsPortal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Appearance/FakeSettingsPortal.h
  TIMEOUT 60)
