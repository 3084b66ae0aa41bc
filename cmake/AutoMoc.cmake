# vantro_enable_automoc(target [NO_PCH_FOR_MOCS]): turns AutoMoc on for `target` only when one
# of its sources or headers declares a meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE); without
# one, AutoMoc would still add an empty mocs_compilation.cpp to compile. NO_PCH_FOR_MOCS
# compiles that file without the target's precompiled header, for targets whose sources
# include their own moc output (so it stays empty).
function(vantro_enable_automoc target)
  cmake_parse_arguments(ARG "NO_PCH_FOR_MOCS" "" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT source MATCHES "\\.(h|cpp)$" OR NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(declarations)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      if(ARG_NO_PCH_FOR_MOCS)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
          TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
