# The interface's three faces (Regular, Medium, Bold), ":/fonts/VantroInterfaceSansSC-<Face>.otf"
# (about 240 KB each), are cut at build time from Debian's fonts-noto-cjk collections
# (cmake/subset_noto_cjk.py): the characters of every file under src/ and app/ plus Latin and
# the common punctuation, under the family name "Vantro Interface Sans SC". The interface draws
# with them, so its screens read no page of the 19 MB system collections; whatever else a text
# holds comes from the system's fonts through fontconfig, Noto Sans CJK SC first (fonts-noto-cjk
# is a run-time requirement). A new string in the sources re-cuts them. Nothing is committed to
# git; the faces' licence (resources/fonts/OFL.txt) is installed beside the application.
# Without the package or fontTools the build goes on without them: the font registry then
# reports the resource as missing and the system's fonts take over.
#
# The faces live in the target vantro_fonts, which only the application and the suites that
# need the font link. rcc writes the data straight into the object file, uncompressed, so the
# font database reads the faces where they lie in the mapped executable. The cut is a build
# step of vantro_fonts alone, so it runs once per build directory.
set(VANTRO_NOTO_CJK_DIR "/usr/share/fonts/opentype/noto" CACHE PATH
  "Directory holding Debian's NotoSansCJK-<Face>.ttc collections")
find_program(VANTRO_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)

set(_vantro_font_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/fonts)
set(_vantro_font_script ${CMAKE_CURRENT_LIST_DIR}/subset_noto_cjk.py)
set(_vantro_font_outputs "")
set(_vantro_font_usable TRUE)

if(VANTRO_FONT_PYTHON)
  execute_process(COMMAND ${VANTRO_FONT_PYTHON} -c "import fontTools.subset"
    RESULT_VARIABLE _vantro_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
else()
  set(_vantro_fonttools_missing 1)
endif()
if(_vantro_fonttools_missing)
  message(WARNING "fontTools (Debian package fonttools) not found: the interface font is not bundled")
  set(_vantro_font_usable FALSE)
endif()

foreach(face Regular Medium Bold)
  if(NOT EXISTS ${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc)
    message(WARNING "${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc not found "
      "(Debian packages fonts-noto-cjk, fonts-noto-cjk-extra): the interface font is not bundled")
    set(_vantro_font_usable FALSE)
  endif()
endforeach()

if(_vantro_font_usable)
  file(MAKE_DIRECTORY ${_vantro_font_dir})
  # The source files whose characters the interface faces keep, listed in a file (the list is
  # too long for a command line); the files themselves are the cut's dependencies.
  file(GLOB_RECURSE _vantro_interface_text_files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/app/*)
  list(SORT _vantro_interface_text_files)
  list(JOIN _vantro_interface_text_files "\n" _vantro_interface_text_list)
  set(_vantro_interface_text_list_file ${_vantro_font_dir}/interface-text-files.txt)
  file(CONFIGURE OUTPUT ${_vantro_interface_text_list_file} CONTENT "${_vantro_interface_text_list}\n" @ONLY)
  foreach(face Regular Medium Bold)
    set(_output ${_vantro_font_dir}/VantroInterfaceSansSC-${face}.otf)
    add_custom_command(OUTPUT ${_output}
      COMMAND ${VANTRO_FONT_PYTHON} ${_vantro_font_script}
              ${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc ${_output} NotoSansCJKsc-${face}
              --family "Vantro Interface Sans SC" --text-files ${_vantro_interface_text_list_file}
      DEPENDS ${_vantro_font_script} ${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc
              ${_vantro_interface_text_list_file} ${_vantro_interface_text_files}
      COMMENT "Cutting the interface face ${face} from Noto Sans CJK SC"
      VERBATIM)
    list(APPEND _vantro_font_outputs ${_output})
  endforeach()
  # Qt 6.4's target form of qt_add_resources cannot make a big resource; its older form
  # wants a .qrc file and gives back an object file holding the data and the initialiser.
  set(_vantro_font_qrc_entries "")
  foreach(output ${_vantro_font_outputs})
    get_filename_component(_name ${output} NAME)
    string(APPEND _vantro_font_qrc_entries "    <file alias=\"${_name}\">${output}</file>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_vantro_font_dir}/vantro_fonts.qrc CONTENT
    "<RCC>\n  <qresource prefix=\"/fonts\">\n${_vantro_font_qrc_entries}  </qresource>\n</RCC>\n")
  qt_add_big_resources(_vantro_font_objects ${_vantro_font_dir}/vantro_fonts.qrc OPTIONS --no-compress)
  # Nothing refers to the initialiser by name: consumers link the whole archive.
  add_library(vantro_fonts_archive STATIC ${_vantro_font_objects})
  set_target_properties(vantro_fonts_archive PROPERTIES LINKER_LANGUAGE CXX)
  add_library(vantro_fonts INTERFACE)
  target_link_libraries(vantro_fonts INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vantro_fonts_archive>")
else()
  add_library(vantro_fonts INTERFACE)
endif()
