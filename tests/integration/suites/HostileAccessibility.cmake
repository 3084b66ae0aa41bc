# Applications on the accessibility bus that answer as huge or hostile ones would: a small
# python3-dbus program the suite starts with the answers each case needs, and a plain Qt
# window that measures what the machine alone costs a main thread, beside the product's.
add_executable(stall_reference_window ${CMAKE_CURRENT_LIST_DIR}/../HostileAccessibility/StallReferenceWindow.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/ProcessorWait.cpp)
target_include_directories(stall_reference_window PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(stall_reference_window PRIVATE Qt6::Widgets)
vantro_warnings(stall_reference_window)
vantro_add_integration_suite(integration_HostileAccessibility
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../HostileAccessibility/HostileAccessibilityIntegrationTest.cpp
  FACILITIES x11 wm atspi
  TIMEOUT 300)
add_dependencies(integration_HostileAccessibility stall_reference_window)
set_property(TEST integration_HostileAccessibility APPEND PROPERTY ENVIRONMENT
  "STALL_REFERENCE_WINDOW=$<TARGET_FILE:stall_reference_window>")
