# Runs on its own: it checks what the whole process has mapped after drawing the first screens.
vantro_add_integration_suite(integration_InterfaceFont
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../InterfaceFont/InterfaceFontMappingTest.cpp
  FACILITIES x11
  TIMEOUT 60)
target_link_libraries(integration_InterfaceFont PRIVATE vantro_fonts)
