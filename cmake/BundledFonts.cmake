# The interface's three Noto Sans CJK SC faces (Regular, Medium, Bold) are taken at build time
# from Debian's fonts-noto-cjk and fonts-noto-cjk-extra, cut down to the characters the
# interface draws (about 3.4 MB per face instead of a 20 MB collection each), and compiled
# into the resources at ":/fonts/NotoSansCJKsc-<Face>.otf". Nothing is committed to git.
# Without the packages or fontTools the build goes on without them: the font registry then
# reports the resource as missing and the system's fonts take over.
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
  qt_add_resources(vantro_core vantro_fonts
    PREFIX "/fonts"
    BASE ${_vantro_font_dir}
    OPTIONS --no-compress
    FILES ${_vantro_font_outputs})
endif()
