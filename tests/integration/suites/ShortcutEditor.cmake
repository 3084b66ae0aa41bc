vantro_add_integration_suite(integration_ShortcutEditor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ShortcutEditor/ShortcutEditorKeyCaptureTest.cpp
  FACILITIES x11
  TIMEOUT 60)
target_link_libraries(integration_ShortcutEditor PRIVATE vantro_fonts)
