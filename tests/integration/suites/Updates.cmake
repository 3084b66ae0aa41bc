# The installation identity across the real install step, the updater's exchange and a
# reinstall: the credential in a real keyring and the preferences in a real file survive.
vantro_add_integration_suite(integration_Updates
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Updates/InstallationIdentityTest.cpp
  FACILITIES keyring
  TIMEOUT 240)
add_dependencies(integration_Updates vantro)
set_property(TEST integration_Updates APPEND PROPERTY ENVIRONMENT "VANTRO_BUILD_DIR=${PROJECT_BINARY_DIR}")

# The floating windows on every workspace of a window manager with several, without the focus.
vantro_add_integration_suite(integration_UpdatesWindow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Updates/FloatingWindowWorkspaceTest.cpp
  FACILITIES x11 wm)

# The GUI thread's longest stall while the updater claims a large install, downloads a 130 MB
# release to a slow disk, verifies, unpacks and installs it.
vantro_add_integration_suite(integration_UpdatesStall
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Updates/SoftwareUpdateStallTest.cpp
  TIMEOUT 300)
