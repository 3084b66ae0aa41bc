vantro_add_integration_suite(integration_Permissions
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Permissions/LinuxSystemPermissionsIntegrationTest.cpp
  FACILITIES pulse atspi
  TIMEOUT 90)

# The ready screen's repair sheet on a desktop without a settings application, under openbox:
# what it says when its button finds no panel, and where the keyboard goes when it closes by
# itself; and beside an editor the person types in (mousepad), whose keys it never takes.
vantro_add_integration_suite(integration_PermissionRepairOnOpenbox
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Permissions/PermissionRepairOnOpenboxTest.cpp
  FACILITIES x11 wm
  TIMEOUT 300)
# The sheet draws its texts in the interface font.
target_link_libraries(integration_PermissionRepairOnOpenbox PRIVATE vantro_fonts)
