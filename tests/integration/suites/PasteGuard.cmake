# Where the paste's keys go when something changes under it after the stop press: the focus
# moves to a password field, another window or application comes forward, another program
# copies, the stop press stays down, the target takes its keys late, Vantro quits. Real
# applications from Debian (a browser, GTK editors, an office suite, a small GTK program of the
# tests) with the real application against the local service, driven through the end-to-end
# harness. The applications are installed by `scripts/setup --tests`.
set(VANTRO_PASTE_GUARD_DIR ${CMAKE_CURRENT_LIST_DIR}/../Applications)
set(VANTRO_PASTE_GUARD_E2E_DIR ${CMAKE_CURRENT_LIST_DIR}/../EndToEnd)
set(VANTRO_PASTE_GUARD_SOURCES
  ${VANTRO_PASTE_GUARD_DIR}/PasswordFocusMoveTest.cpp
  ${VANTRO_PASTE_GUARD_DIR}/PasteDestinationChangeTest.cpp
  ${VANTRO_PASTE_GUARD_DIR}/HeldStopPressTest.cpp
  ${VANTRO_PASTE_GUARD_DIR}/LateTargetTest.cpp
  ${VANTRO_PASTE_GUARD_DIR}/PasteGuardTest.cpp ${VANTRO_PASTE_GUARD_DIR}/PasteGuardTest.h
  ${VANTRO_PASTE_GUARD_DIR}/GuardedForm.cpp ${VANTRO_PASTE_GUARD_DIR}/GuardedForm.h
  ${VANTRO_PASTE_GUARD_DIR}/DictationIntoApplicationsTest.cpp ${VANTRO_PASTE_GUARD_DIR}/DictationIntoApplicationsTest.h
  ${VANTRO_PASTE_GUARD_DIR}/DictationSteps.cpp ${VANTRO_PASTE_GUARD_DIR}/DictationSteps.h
  ${VANTRO_PASTE_GUARD_DIR}/DeliveredKeys.cpp ${VANTRO_PASTE_GUARD_DIR}/DeliveredKeys.h
  ${VANTRO_PASTE_GUARD_DIR}/FocusedField.cpp ${VANTRO_PASTE_GUARD_DIR}/FocusedField.h
  ${VANTRO_PASTE_GUARD_DIR}/LoopbackPageServer.cpp ${VANTRO_PASTE_GUARD_DIR}/LoopbackPageServer.h
  ${VANTRO_PASTE_GUARD_DIR}/TargetApplication.cpp ${VANTRO_PASTE_GUARD_DIR}/TargetApplication.h)
foreach(name DesktopApplicationHarness EmulatorProcess SpokenPhrase AccessibleSnapshot PcmComparison)
  list(APPEND VANTRO_PASTE_GUARD_SOURCES
    ${VANTRO_PASTE_GUARD_E2E_DIR}/${name}.cpp ${VANTRO_PASTE_GUARD_E2E_DIR}/${name}.h)
endforeach()
vantro_add_integration_suite(integration_PasteGuard
  SOURCES ${VANTRO_PASTE_GUARD_SOURCES}
  FACILITIES wm atspi keyring pulse
  TIMEOUT 1500)
target_include_directories(integration_PasteGuard PRIVATE ${VANTRO_PASTE_GUARD_E2E_DIR})
# Xlib's RECORD client (in libXtst) sees which keys the server delivers to the application.
target_link_libraries(integration_PasteGuard PRIVATE X11 Xtst)
target_compile_definitions(integration_PasteGuard PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
  VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
add_dependencies(integration_PasteGuard vantro-local-service vantro paste_target_window clipboard_owner)
set_property(TEST integration_PasteGuard APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
  "CLIPBOARD_OWNER=$<TARGET_FILE:clipboard_owner>"
  "VANTRO_E2E_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots/PasteGuard")
# Alone: the suite starts a browser and an office suite, whose first start on a machine shared
# with another suite can outlast the capture's bounds and count as the application's failure.
set_property(TEST integration_PasteGuard PROPERTY RUN_SERIAL TRUE)
