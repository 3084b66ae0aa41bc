# The stores against the session's gnome-keyring, unlocked.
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

# The store as one more client of the session's keyring: items shared with libsecret's
# clients, libsecret itself never loaded, secrets on the bus only encrypted.
vantro_add_integration_suite(integration_KeyringSecretService
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServiceStoreIntegrationTest.cpp
  FACILITIES keyring
  TIMEOUT 120)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServiceStoreIntegrationTest.cpp
  PROPERTIES COMPILE_DEFINITIONS "VANTRO_LIBSECRET_FILE=\"${VANTRO_LIBSECRET_FILE}\";VANTRO_LIBGIO_FILE=\"${VANTRO_LIBGIO_FILE}\"")

# The store on a bus of the suite's own: no service, a service that will not encrypt, one that
# prompts for everything (or behaves as KeePassXC does), with prompts left up past the wait or
# overlapping, and one that sends a huge secret.
vantro_add_integration_suite(integration_KeyringPrivateBus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServiceFailuresIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServicePromptIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServicePromptWaitIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PromptingSecretService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PromptingSecretService.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServiceOversizedSecretIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/WireSecret.h
  TIMEOUT 180)

# The suites above that hold for any Secret Service, with KeePassXC as the session's: a
# database of its own made with keepassxc-cli, its root group exposed, unlocked with
# --pw-stdin, "confirm access" off (the next suite is about it).
vantro_add_integration_suite(integration_KeyringKeePassXC
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeychainCredentialStoreIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../CustomAI/CustomAIKeyringIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXCSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES x11
  TIMEOUT 180)
# Apart: it shows that the store maps no libsecret, which the suite above uses to plant items.
vantro_add_integration_suite(integration_KeyringSecretServiceKeePassXC
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/SecretServiceStoreIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXCSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.h
  FACILITIES x11
  TIMEOUT 120)

# KeePassXC where it differs from gnome-keyring, each test with a KeePassXC of its own: access
# granted through its dialog, a locked database, no database open.
vantro_add_integration_suite(integration_KeyringKeePassXCDialogs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXCIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES x11
  TIMEOUT 180)

# KeePassXC with no database open, its new-database wizard left up past the wait: in a session
# of its own, away from the instances of the suite above.
vantro_add_integration_suite(integration_KeyringKeePassXCWizard
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXCWizardIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
  FACILITIES x11
  TIMEOUT 120)

# A gnome-keyring of the suite's own with no default collection (no login keyring), whose
# prompts (gcr-prompter on the suite's X server) the test answers as a user would.
vantro_add_integration_suite(integration_KeyringBare
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Keyring/BareKeyringIntegrationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/BareGnomeKeyring.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/BareGnomeKeyring.h
  FACILITIES x11
  TIMEOUT 180)

# The real application signing in on those two desktops with no keyring yet (a gnome-keyring
# of the test's own with no login keyring, KeePassXC with no database open), driven through its
# window against the loopback service. VANTRO_E2E_HARNESS_SOURCES comes from
# suites/EndToEnd.cmake, read before this file.
set(VANTRO_KEYRING_SIGN_IN_SOURCES ${VANTRO_E2E_HARNESS_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringSignInFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringSignInFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../Keyring/BareGnomeKeyring.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/BareGnomeKeyring.h
  ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeePassXC.h)
foreach(suite KeyringSignIn KeyringPromptScreen)
  if(suite STREQUAL KeyringSignIn)
    set(case ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringSignInEndToEndTest.cpp)
    set(timeout 600)
  else()
    # The keyring's prompt on the screen: left past the application's 60 s wait, confirmed as
    # it ends, and brought by Log In pressed twice.
    set(case ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringPromptScreenEndToEndTest.cpp)
    set(timeout 900)
  endif()
  vantro_add_integration_suite(integration_${suite}
    SOURCES ${case} ${VANTRO_KEYRING_SIGN_IN_SOURCES}
    FACILITIES wm atspi pulse
    TIMEOUT ${timeout})
  target_include_directories(integration_${suite} PRIVATE ${VANTRO_E2E_DIR})
  target_compile_definitions(integration_${suite} PRIVATE
    VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
    VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
    VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
  add_dependencies(integration_${suite} vantro-local-service vantro)
endforeach()
