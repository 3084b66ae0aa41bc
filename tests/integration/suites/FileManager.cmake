vantro_add_integration_suite(integration_FileManager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../FileManager/SystemDictionaryFileRevealerIntegrationTest.cpp
  TIMEOUT 60)
