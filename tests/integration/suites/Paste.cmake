# The paste target the integration suite drives: a line edit, a clipboard holder and a
# clipboard reader in one small Qt program.
add_executable(paste_target_window ${CMAKE_CURRENT_LIST_DIR}/../Paste/PasteTargetWindow.cpp)
target_link_libraries(paste_target_window PRIVATE Qt6::Widgets)
vantro_warnings(paste_target_window)

# A plain xcb clipboard owner (and, with --manager, a clipboard manager).
add_executable(clipboard_owner ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardOwner.cpp)
target_link_libraries(clipboard_owner PRIVATE vantro_core)
vantro_warnings(clipboard_owner)

# Clients that read the clipboard on their own: a history tool, a stalling incremental reader
# and a MULTIPLE request of any size.
add_executable(clipboard_requestor ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardRequestor.cpp)
target_link_libraries(clipboard_requestor PRIVATE vantro_core)
vantro_warnings(clipboard_requestor)

vantro_add_integration_suite(integration_Paste
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Paste/TransientPasteIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardTransactionIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardDeliveryIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardAtQuitIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardTestPrograms.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardTestPrograms.h
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/ClipboardSlowServerIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/XServerClients.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/XServerClients.h
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/KeymapChangeIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/PasteIntoApplicationsIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/HeldShortcutPasteIntegrationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../Paste/PasteGuardIntegrationTest.cpp
  FACILITIES x11 wm
  TIMEOUT 300)
add_dependencies(integration_Paste paste_target_window clipboard_owner clipboard_requestor
  vantro-clipboard-keeper)
set_property(TEST integration_Paste APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>"
  "CLIPBOARD_OWNER=$<TARGET_FILE:clipboard_owner>"
  "CLIPBOARD_REQUESTOR=$<TARGET_FILE:clipboard_requestor>"
  "CLIPBOARD_KEEPER=$<TARGET_FILE:vantro-clipboard-keeper>")

vantro_add_integration_suite(integration_FocusCapture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Focus/FocusCaptureIntegrationTest.cpp
  FACILITIES x11 wm atspi
  TIMEOUT 180)
add_dependencies(integration_FocusCapture paste_target_window)
set_property(TEST integration_FocusCapture APPEND PROPERTY ENVIRONMENT
  "PASTE_TARGET_WINDOW=$<TARGET_FILE:paste_target_window>")
