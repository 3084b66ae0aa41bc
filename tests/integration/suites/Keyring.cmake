vantro_add_integration_suite(integration_Keyring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeychainCredentialStoreIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES keyring
  TIMEOUT 120)

# A keyring of its own, locked from the start, with an unlock prompt nobody answers.
vantro_add_integration_suite(integration_KeyringLocked
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/LockedKeyringIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SilentUnlockPrompter.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SilentUnlockPrompter.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES keyring
  TIMEOUT 120)
