vantro_add_integration_suite(integration_App
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/ApplicationLaunchTest.cpp
  FACILITIES x11)
add_dependencies(integration_App vantro)

# A configured build of the same entry (test builds only: it plants an unsaved credential on
# request), installed by the test into a prefix of its own with the install step's receipt.
if(VANTRO_TESTING)
  add_executable(vantro_configured_for_testing ${CMAKE_CURRENT_LIST_DIR}/../App/ConfiguredApplicationMain.cpp)
  target_link_libraries(vantro_configured_for_testing PRIVATE vantro_application vantro_fonts)
  vantro_warnings(vantro_configured_for_testing)
  vantro_add_integration_suite(integration_AppConfigured
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/ConfiguredApplicationTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/../Keyring/KeyringTestSupport.h
    FACILITIES x11 keyring)
  add_dependencies(integration_AppConfigured vantro_configured_for_testing)
  set_property(TEST integration_AppConfigured APPEND PROPERTY
    ENVIRONMENT "VANTRO_CONFIGURED_APP=$<TARGET_FILE:vantro_configured_for_testing>")
endif()

# The tray icon and its panel, under a tray host.
vantro_add_integration_suite(integration_Tray
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/TrayPanelTest.cpp
  FACILITIES x11 tray)
add_dependencies(integration_Tray vantro)

# The tray icon when the tray host starts after Vantro, and when it restarts: the suite starts
# its own hosts.
vantro_add_integration_suite(integration_TrayLate
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/LateTrayHostTest.cpp
  FACILITIES x11)
add_dependencies(integration_TrayLate vantro)

# A second start under a window manager with several workspaces: the first process's window
# comes back restored, on the user's workspace, active.
vantro_add_integration_suite(integration_AppWindowManager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../App/SecondStartWindowManagerTest.cpp
  FACILITIES wm)
add_dependencies(integration_AppWindowManager vantro)
