vantro_add_integration_suite(integration_App
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/ApplicationLaunchTest.cpp
  FACILITIES x11)
add_dependencies(integration_App vantro)
