vantro_add_integration_suite(integration_Keyring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeychainCredentialStoreIntegrationTest.cpp
  FACILITIES keyring
  TIMEOUT 120)
