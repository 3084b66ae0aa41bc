# The suites that run against the local cloud service (local-service/, a process of its own
# that the application under test talks to over TLS).
set(VANTRO_E2E_DIR ${CMAKE_CURRENT_LIST_DIR}/../EndToEnd)

# The local service on its own: it answers the API in the wire shapes the product's own
# clients read, and recognises a phrase that espeak-ng speaks.
vantro_add_integration_suite(integration_CloudEmulator
  SOURCES ${VANTRO_E2E_DIR}/CloudEmulatorTest.cpp ${VANTRO_E2E_DIR}/EmulatorProcess.cpp ${VANTRO_E2E_DIR}/EmulatorProcess.h
    ${VANTRO_E2E_DIR}/SpokenPhrase.cpp ${VANTRO_E2E_DIR}/SpokenPhrase.h
    ${VANTRO_E2E_DIR}/PcmComparison.cpp ${VANTRO_E2E_DIR}/PcmComparison.h
  TIMEOUT 600)
target_compile_definitions(integration_CloudEmulator PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>")
# Its many-connections case speaks TLS through OpenSSL itself.
target_link_libraries(integration_CloudEmulator PRIVATE OpenSSL::SSL)
add_dependencies(integration_CloudEmulator vantro-local-service)

# The real application against the loopback service on a private desktop, driven through
# DesktopApplicationHarness; every *Test.cpp beside it but the service's own is a case file.
file(GLOB VANTRO_E2E_CASES CONFIGURE_DEPENDS ${VANTRO_E2E_DIR}/*Test.cpp)
list(FILTER VANTRO_E2E_CASES EXCLUDE REGEX "(CloudEmulator|SignInEndToEnd|DesktopTools|AbnormalExitReportEndToEnd|LocalTrialEndToEnd)Test\\.cpp$")
# The sign-in cases first: the last of them hands its signed-in application to later cases.
list(PREPEND VANTRO_E2E_CASES ${VANTRO_E2E_DIR}/SignInEndToEndTest.cpp)
# The abnormal exit after the cases that dictate (it kills the shared application), and the
# local trial last: it runs an application and a service of its own through scripts/run,
# and its sign-in replaces the keyring item the shared application uses.
list(APPEND VANTRO_E2E_CASES ${VANTRO_E2E_DIR}/AbnormalExitReportEndToEndTest.cpp
  ${VANTRO_E2E_DIR}/LocalTrialEndToEndTest.cpp)
# The harness that drives the real application on the test desktop; the latency probe
# (suites/LatencyProbe.cmake) stands on it too.
set(VANTRO_E2E_HARNESS_SOURCES "")
foreach(name DesktopApplicationHarness EmulatorProcess SpokenPhrase AccessibleSnapshot AccessibleNameChanges EntryApplication
    FilesHolding PcmComparison VirtualMicrophone)
  list(APPEND VANTRO_E2E_HARNESS_SOURCES ${VANTRO_E2E_DIR}/${name}.cpp ${VANTRO_E2E_DIR}/${name}.h)
endforeach()
vantro_add_integration_suite(integration_EndToEnd
  SOURCES ${VANTRO_E2E_CASES} ${VANTRO_E2E_HARNESS_SOURCES}
  FACILITIES wm atspi keyring pulse
  TIMEOUT 1200)
target_compile_definitions(integration_EndToEnd PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
  VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
# The clipboard holder and reader of the paste suite (suites/Paste.cmake) hold the user's
# clipboard during a dictation; its plain xcb owner holds it across the application's quit.
add_dependencies(integration_EndToEnd vantro-local-service vantro paste_target_window clipboard_owner)
set_property(TEST integration_EndToEnd APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
  "CLIPBOARD_OWNER=$<TARGET_FILE:clipboard_owner>"
  "VANTRO_E2E_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots/EndToEnd")

# The instruments the end-to-end suites measure the application with, on the same desktop
# but without the application: the virtual microphone, the GTK entry target, the scans.
vantro_add_integration_suite(integration_EndToEndTools
  SOURCES ${VANTRO_E2E_DIR}/DesktopToolsTest.cpp
    ${VANTRO_E2E_DIR}/AccessibleSnapshot.cpp ${VANTRO_E2E_DIR}/AccessibleSnapshot.h
    ${VANTRO_E2E_DIR}/EntryApplication.cpp ${VANTRO_E2E_DIR}/EntryApplication.h
    ${VANTRO_E2E_DIR}/FilesHolding.cpp ${VANTRO_E2E_DIR}/FilesHolding.h
    ${VANTRO_E2E_DIR}/PcmComparison.cpp ${VANTRO_E2E_DIR}/PcmComparison.h
    ${VANTRO_E2E_DIR}/SpokenPhrase.cpp ${VANTRO_E2E_DIR}/SpokenPhrase.h
    ${VANTRO_E2E_DIR}/VirtualMicrophone.cpp ${VANTRO_E2E_DIR}/VirtualMicrophone.h
  FACILITIES wm atspi pulse
  TIMEOUT 120)
