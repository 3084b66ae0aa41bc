vantro_add_integration_suite(integration_Permissions
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Permissions/LinuxSystemPermissionsIntegrationTest.cpp
  FACILITIES pulse atspi
  TIMEOUT 90)
