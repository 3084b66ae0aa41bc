# The loopback cloud service (a process of its own that the application under test talks to
# over TLS) and the suites that run against it.
find_package(PkgConfig REQUIRED)
# Debian's pocketsphinx.pc names an include directory that does not exist (the headers live
# in the multiarch one), so the imported target cannot be used: keep the directories that do.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
set(VANTRO_POCKETSPHINX_INCLUDES "")
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(IS_DIRECTORY ${dir})
    list(APPEND VANTRO_POCKETSPHINX_INCLUDES ${dir})
  endif()
endforeach()

set(VANTRO_E2E_DIR ${CMAKE_CURRENT_LIST_DIR}/../EndToEnd)
file(GLOB VANTRO_EMULATOR_SOURCES CONFIGURE_DEPENDS ${VANTRO_E2E_DIR}/emulator/*.cpp ${VANTRO_E2E_DIR}/emulator/*.h)
list(FILTER VANTRO_EMULATOR_SOURCES EXCLUDE REGEX "EmulatorMain\\.cpp$")
add_library(vantro_cloud_emulator STATIC ${VANTRO_EMULATOR_SOURCES})
target_include_directories(vantro_cloud_emulator PUBLIC ${VANTRO_E2E_DIR}/emulator)
target_include_directories(vantro_cloud_emulator SYSTEM PRIVATE ${VANTRO_POCKETSPHINX_INCLUDES})
target_link_libraries(vantro_cloud_emulator PUBLIC vantro_test_support PRIVATE ${POCKETSPHINX_LINK_LIBRARIES})
vantro_warnings(vantro_cloud_emulator)
vantro_enable_automoc(vantro_cloud_emulator)

add_executable(cloud_service_emulator ${VANTRO_E2E_DIR}/emulator/EmulatorMain.cpp)
target_link_libraries(cloud_service_emulator PRIVATE vantro_cloud_emulator)
vantro_warnings(cloud_service_emulator)

# The emulator on its own: it answers the API in the wire shapes the product's own clients
# read, and recognises a phrase that espeak-ng speaks.
vantro_add_integration_suite(integration_CloudEmulator
  SOURCES ${VANTRO_E2E_DIR}/CloudEmulatorTest.cpp ${VANTRO_E2E_DIR}/EmulatorProcess.cpp ${VANTRO_E2E_DIR}/EmulatorProcess.h
    ${VANTRO_E2E_DIR}/SpokenPhrase.cpp ${VANTRO_E2E_DIR}/SpokenPhrase.h
    ${VANTRO_E2E_DIR}/PcmComparison.cpp ${VANTRO_E2E_DIR}/PcmComparison.h
  TIMEOUT 240)
target_link_libraries(integration_CloudEmulator PRIVATE vantro_cloud_emulator)
target_compile_definitions(integration_CloudEmulator PRIVATE
  VANTRO_CLOUD_EMULATOR="$<TARGET_FILE:cloud_service_emulator>")
add_dependencies(integration_CloudEmulator cloud_service_emulator)

# The real application against the loopback service on a private desktop, driven through
# DesktopApplicationHarness; every *Test.cpp beside it but the emulator's own is a case file.
file(GLOB VANTRO_E2E_CASES CONFIGURE_DEPENDS ${VANTRO_E2E_DIR}/*Test.cpp)
list(FILTER VANTRO_E2E_CASES EXCLUDE REGEX "(CloudEmulator|SignInEndToEnd|DesktopTools)Test\\.cpp$")
# The sign-in cases first: the last of them hands its signed-in application to later cases.
list(PREPEND VANTRO_E2E_CASES ${VANTRO_E2E_DIR}/SignInEndToEndTest.cpp)
vantro_add_integration_suite(integration_EndToEnd
  SOURCES ${VANTRO_E2E_CASES}
    ${VANTRO_E2E_DIR}/DesktopApplicationHarness.cpp ${VANTRO_E2E_DIR}/DesktopApplicationHarness.h
    ${VANTRO_E2E_DIR}/EmulatorProcess.cpp ${VANTRO_E2E_DIR}/EmulatorProcess.h
    ${VANTRO_E2E_DIR}/SpokenPhrase.cpp ${VANTRO_E2E_DIR}/SpokenPhrase.h
    ${VANTRO_E2E_DIR}/AccessibleSnapshot.cpp ${VANTRO_E2E_DIR}/AccessibleSnapshot.h
    ${VANTRO_E2E_DIR}/EntryApplication.cpp ${VANTRO_E2E_DIR}/EntryApplication.h
    ${VANTRO_E2E_DIR}/FilesHolding.cpp ${VANTRO_E2E_DIR}/FilesHolding.h
    ${VANTRO_E2E_DIR}/PcmComparison.cpp ${VANTRO_E2E_DIR}/PcmComparison.h
    ${VANTRO_E2E_DIR}/VirtualMicrophone.cpp ${VANTRO_E2E_DIR}/VirtualMicrophone.h
  FACILITIES wm atspi keyring pulse
  TIMEOUT 300)
target_compile_definitions(integration_EndToEnd PRIVATE
  VANTRO_CLOUD_EMULATOR="$<TARGET_FILE:cloud_service_emulator>"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
# The clipboard holder and reader of the paste suite (suites/Paste.cmake) hold the user's
# clipboard during a dictation.
add_dependencies(integration_EndToEnd cloud_service_emulator vantro paste_target_window)
set_property(TEST integration_EndToEnd APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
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
