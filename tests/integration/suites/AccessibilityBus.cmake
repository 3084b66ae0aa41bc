# The accessibility bus restarted or stopped under the real application, driven through the
# end-to-end harness against the local service, and the application idle while it is connected.
# A suite of its own: the restart and the stopped daemon leave every program that joined the old
# bus without one, which no other case should meet.
set(VANTRO_ACCESSIBILITY_BUS_DIR ${CMAKE_CURRENT_LIST_DIR}/../AccessibilityBus)
set(VANTRO_ACCESSIBILITY_BUS_E2E_DIR ${CMAKE_CURRENT_LIST_DIR}/../EndToEnd)
# In this order: the cases that need the desktop's own bus first, the stopped bus's last.
set(VANTRO_ACCESSIBILITY_BUS_SOURCES ${VANTRO_ACCESSIBILITY_BUS_DIR}/IdleWakeUpsTest.cpp
  ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusRestartTest.cpp
  ${VANTRO_ACCESSIBILITY_BUS_DIR}/StoppedBusQuitTest.cpp
  ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusProcesses.cpp ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusProcesses.h
  ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.h)
foreach(name DesktopApplicationHarness EmulatorProcess SpokenPhrase AccessibleSnapshot EntryApplication
    FilesHolding PcmComparison VirtualMicrophone)
  list(APPEND VANTRO_ACCESSIBILITY_BUS_SOURCES
    ${VANTRO_ACCESSIBILITY_BUS_E2E_DIR}/${name}.cpp ${VANTRO_ACCESSIBILITY_BUS_E2E_DIR}/${name}.h)
endforeach()
vantro_add_integration_suite(integration_AccessibilityBus
  SOURCES ${VANTRO_ACCESSIBILITY_BUS_SOURCES}
  FACILITIES wm atspi keyring pulse
  TIMEOUT 600)
target_include_directories(integration_AccessibilityBus PRIVATE ${VANTRO_ACCESSIBILITY_BUS_E2E_DIR})
target_compile_definitions(integration_AccessibilityBus PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
  VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
add_dependencies(integration_AccessibilityBus vantro-local-service vantro paste_target_window)
set_property(TEST integration_AccessibilityBus APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
  "VANTRO_E2E_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots/AccessibilityBus")

# The bus found and found again by the application's own bus code, on a session bus of the
# test's own with a bus launcher the test plays.
vantro_add_integration_suite(integration_AccessibilityBusLocator
  SOURCES ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusLocatorTest.cpp
    ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusProcesses.cpp ${VANTRO_ACCESSIBILITY_BUS_DIR}/AccessibilityBusProcesses.h
    ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/PrivateBus.h
  TIMEOUT 120)
