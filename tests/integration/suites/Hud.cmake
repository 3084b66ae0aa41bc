add_executable(hud_focus_target ${CMAKE_CURRENT_LIST_DIR}/../Hud/HudFocusTarget.cpp)
target_link_libraries(hud_focus_target PRIVATE Qt6::Widgets)
vantro_add_integration_suite(integration_Hud
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Hud/HudFocusIntegrationTest.cpp
  FACILITIES x11 wm
  TIMEOUT 120)
target_compile_definitions(integration_Hud PRIVATE VANTRO_HUD_FOCUS_TARGET="$<TARGET_FILE:hud_focus_target>")
add_dependencies(integration_Hud hud_focus_target)
# Its pictures of the panel are checked in the interface font.
target_link_libraries(integration_Hud PRIVATE vantro_fonts)
