# Dictation into real applications from Debian (browsers, Qt and KDE programs, a terminal, an
# office suite, a GTK editor) with the real application against the local service, driven
# through the end-to-end harness. The applications are installed by `scripts/setup --tests`.
set(VANTRO_APPLICATIONS_DIR ${CMAKE_CURRENT_LIST_DIR}/../Applications)
set(VANTRO_APPLICATIONS_E2E_DIR ${CMAKE_CURRENT_LIST_DIR}/../EndToEnd)
set(VANTRO_APPLICATIONS_SOURCES
  ${VANTRO_APPLICATIONS_DIR}/ApplicationsEndToEndTest.cpp ${VANTRO_APPLICATIONS_DIR}/ApplicationsEndToEndTest.h
  ${VANTRO_APPLICATIONS_DIR}/FormFieldsTest.cpp
  ${VANTRO_APPLICATIONS_DIR}/EditorsAndTerminalsTest.cpp
  ${VANTRO_APPLICATIONS_DIR}/DeliveredKeys.cpp ${VANTRO_APPLICATIONS_DIR}/DeliveredKeys.h
  ${VANTRO_APPLICATIONS_DIR}/DictationIntoApplicationsTest.cpp ${VANTRO_APPLICATIONS_DIR}/DictationIntoApplicationsTest.h
  ${VANTRO_APPLICATIONS_DIR}/DictationSteps.cpp ${VANTRO_APPLICATIONS_DIR}/DictationSteps.h
  ${VANTRO_APPLICATIONS_DIR}/FocusedField.cpp ${VANTRO_APPLICATIONS_DIR}/FocusedField.h
  ${VANTRO_APPLICATIONS_DIR}/PasswordFlipSweepTest.cpp
  ${VANTRO_APPLICATIONS_DIR}/LoopbackPageServer.cpp ${VANTRO_APPLICATIONS_DIR}/LoopbackPageServer.h
  ${VANTRO_APPLICATIONS_DIR}/PressToRecording.cpp ${VANTRO_APPLICATIONS_DIR}/PressToRecording.h
  ${VANTRO_APPLICATIONS_DIR}/TargetApplication.cpp ${VANTRO_APPLICATIONS_DIR}/TargetApplication.h)
foreach(name DesktopApplicationHarness EmulatorProcess SpokenPhrase AccessibleSnapshot EntryApplication
    FilesHolding PcmComparison VirtualMicrophone)
  list(APPEND VANTRO_APPLICATIONS_SOURCES
    ${VANTRO_APPLICATIONS_E2E_DIR}/${name}.cpp ${VANTRO_APPLICATIONS_E2E_DIR}/${name}.h)
endforeach()
vantro_add_integration_suite(integration_Applications
  SOURCES ${VANTRO_APPLICATIONS_SOURCES}
  FACILITIES wm atspi keyring pulse
  TIMEOUT 900)
target_include_directories(integration_Applications PRIVATE ${VANTRO_APPLICATIONS_E2E_DIR})
# Xlib's RECORD client (in libXtst) sees which keys the server delivers to the application.
target_link_libraries(integration_Applications PRIVATE X11 Xtst)
target_compile_definitions(integration_Applications PRIVATE
  VANTRO_LOCAL_SERVICE="$<TARGET_FILE:vantro-local-service>"
  VANTRO_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
  VANTRO_BUILD_INFORMATION="${CMAKE_BINARY_DIR}/generated/Info.json")
add_dependencies(integration_Applications vantro-local-service vantro paste_target_window)
set_property(TEST integration_Applications APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
  "VANTRO_E2E_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots/Applications")
# Alone: the suite starts browsers and an office suite, whose first start on a machine shared
# with another suite can outlast the capture's bounds and count as the application's failure.
set_property(TEST integration_Applications PROPERTY RUN_SERIAL TRUE)
