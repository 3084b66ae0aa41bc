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

# The store loads libsecret on first use: this suite calls libsecret only through the store.
vantro_add_integration_suite(integration_KeyringLazyLoading
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/LibsecretLoadingIntegrationTest.cpp
  FACILITIES keyring
  TIMEOUT 120)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../Keyring/LibsecretLoadingIntegrationTest.cpp
  PROPERTIES COMPILE_DEFINITIONS VANTRO_LIBSECRET_FILE="${VANTRO_LIBSECRET_FILE}")

# The store where libsecret cannot be loaded: its function table, built into the suite, names a
# library that does not exist (and replaces the product's table at link time).
vantro_add_integration_suite(integration_KeyringWithoutLibsecret
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/MissingLibsecretIntegrationTest.cpp
    ${PROJECT_SOURCE_DIR}/src/Platform/Secrets/LibsecretFunctions.cpp
  FACILITIES keyring
  TIMEOUT 120)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/Platform/Secrets/LibsecretFunctions.cpp
  PROPERTIES COMPILE_DEFINITIONS VANTRO_LIBSECRET_FILE="libvantro-no-such-library.so.0")
