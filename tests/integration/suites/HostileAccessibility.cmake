# Applications on the accessibility bus that answer as huge or hostile ones would: a small
# python3-dbus program the suite starts with the answers each case needs.
vantro_add_integration_suite(integration_HostileAccessibility
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../HostileAccessibility/HostileAccessibilityIntegrationTest.cpp
  FACILITIES x11 wm atspi
  TIMEOUT 300)
