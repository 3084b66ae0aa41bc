vantro_add_integration_suite(integration_Shortcuts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Shortcuts/X11ShortcutRegistrationTest.cpp
  FACILITIES x11
  TIMEOUT 60)
