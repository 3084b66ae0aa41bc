# The layers of src/, from the bottom up. Each is a static library of its own that sees only its
# own folders and the layers below it: its include view (<build>/layers/<layer>/) holds links to
# just those folders, so an include that runs back up a layer does not compile. Everything a
# layer may use is named by the layers it stands on; nothing links upward.
#
#   vantro_add_layer(<layer> FOLDERS <folder>... [ON <layer>...] [LINKS <target>...]
#                    [PRIVATE_LINKS <target>...])
#
# FOLDERS are folders of src/; ON names the layers directly below (their views and libraries come
# with them); LINKS adds third-party targets this layer and those above may use, PRIVATE_LINKS
# ones whose headers only this layer may include (the layers above link them, not see them).
set(VANTRO_LAYER_VIEWS ${CMAKE_CURRENT_BINARY_DIR}/layers)

function(vantro_add_layer layer)
  cmake_parse_arguments(ARG "" "" "FOLDERS;ON;LINKS;PRIVATE_LINKS" ${ARGN})
  set(sources "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND sources ${folder_sources})
  endforeach()
  add_library(vantro_${layer} STATIC ${sources})

  set(visible ${ARG_FOLDERS})
  foreach(below ${ARG_ON})
    get_property(below_visible GLOBAL PROPERTY VANTRO_LAYER_${below}_VISIBLE)
    list(APPEND visible ${below_visible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY VANTRO_LAYER_${layer}_VISIBLE ${visible})
  set(view ${VANTRO_LAYER_VIEWS}/${layer})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${visible})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(vantro_${layer} PRIVATE ${view})

  foreach(below ${ARG_ON})
    target_link_libraries(vantro_${layer} PUBLIC vantro_${below})
  endforeach()
  target_link_libraries(vantro_${layer} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  target_compile_definitions(vantro_${layer} PUBLIC
    QT_NO_KEYWORDS $<$<BOOL:${VANTRO_TESTING}>:VANTRO_TESTING=1>)
  vantro_warnings(vantro_${layer})
  vantro_enable_automoc(vantro_${layer})
  target_precompile_headers(vantro_${layer} PRIVATE ${PROJECT_SOURCE_DIR}/src/pch.h)
endfunction()
