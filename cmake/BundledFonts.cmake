# The interface's three Noto Sans CJK SC faces (Regular, Medium, Bold) are taken at build time
# from Debian's fonts-noto-cjk and fonts-noto-cjk-extra, cut down to the characters the
# interface draws (about 3.4 MB per face instead of a 20 MB collection each), and compiled
# into the resources at ":/fonts/NotoSansCJKsc-<Face>.otf". Nothing is committed to git.
# Without the packages or fontTools the build goes on without them: the font registry then
# reports the resource as missing and the system's fonts take over.
#
# The faces live in the target vantro_fonts, which only the application and the suites that
# need the font link. The resource is a big one: rcc writes the data straight into the object
# file instead of a C++ array of ~50 MB the compiler would have to parse. The extraction is
# a build step of vantro_fonts alone, so it runs once per build directory.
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
  foreach(face Regular Medium Bold)
    set(_output ${_vantro_font_dir}/NotoSansCJKsc-${face}.otf)
    add_custom_command(OUTPUT ${_output}
      COMMAND ${VANTRO_FONT_PYTHON} ${_vantro_font_script}
              ${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc ${_output} NotoSansCJKsc-${face}
      DEPENDS ${_vantro_font_script} ${VANTRO_NOTO_CJK_DIR}/NotoSansCJK-${face}.ttc
      COMMENT "Extracting Noto Sans CJK SC ${face} for the resources"
      VERBATIM)
    list(APPEND _vantro_font_outputs ${_output})
  endforeach()
  # Qt 6.4's target form of qt_add_resources cannot make a big resource; its older form
  # wants a .qrc file and gives back an object file holding the data and the initialiser.
  set(_vantro_font_qrc_entries "")
  foreach(face Regular Medium Bold)
    string(APPEND _vantro_font_qrc_entries
      "    <file alias=\"NotoSansCJKsc-${face}.otf\">${_vantro_font_dir}/NotoSansCJKsc-${face}.otf</file>\n")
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
