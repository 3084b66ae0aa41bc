# The custom providers' credential store against a real keyring, unlocked and locked.
vantro_add_integration_suite(integration_CustomAIKeyring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../CustomAI/CustomAIKeyringIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES keyring
  TIMEOUT 120)

# A keyring of its own, locked from the start, with an unlock prompt nobody answers.
vantro_add_integration_suite(integration_CustomAIKeyringLocked
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../CustomAI/CustomAILockedKeyringIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SilentUnlockPrompter.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SilentUnlockPrompter.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES keyring
  TIMEOUT 120)
