vantro_add_integration_suite(integration_WindowShape
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../WindowShape/WindowShapeIntegrationTest.cpp
  FACILITIES x11
  TIMEOUT 60)

# The rounded dialogs and floating windows under openbox without a compositor, read back from
# the screen: corners, dimming and placement.
vantro_add_integration_suite(integration_ScreensOnOpenbox
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../WindowShape/RoundedDialogsOnOpenboxTest.cpp
  FACILITIES x11 wm
  TIMEOUT 120)
# Its dialogs draw their texts in the interface font.
target_link_libraries(integration_ScreensOnOpenbox PRIVATE vantro_fonts)
