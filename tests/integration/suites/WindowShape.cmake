vantro_add_integration_suite(integration_WindowShape
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../WindowShape/WindowShapeIntegrationTest.cpp
  FACILITIES x11
  TIMEOUT 60)
