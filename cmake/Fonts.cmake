# The faces the program embeds, taken from Debian's font packages at build time, and the generated
# icon and test fonts. Sets ZT_FONT_PYTHON (a Python with fontTools) and ZT_FONT_<ROLE> file paths.

# fontTools comes from Debian (python3-fonttools); another python3 first on PATH may lack it.
set(_zt_font_pythons)
if(Python3_EXECUTABLE)
  list(APPEND _zt_font_pythons ${Python3_EXECUTABLE})
endif()
list(APPEND _zt_font_pythons /usr/bin/python3)
foreach(_zt_python IN LISTS _zt_font_pythons)
  execute_process(COMMAND ${_zt_python} -c "import fontTools" RESULT_VARIABLE _zt_result
    OUTPUT_QUIET ERROR_QUIET)
  if(_zt_result EQUAL 0)
    set(ZT_FONT_PYTHON ${_zt_python})
    break()
  endif()
endforeach()
if(NOT ZT_FONT_PYTHON)
  message(FATAL_ERROR "No python3 with fontTools: run scripts/install-deps.sh (python3-fonttools)")
endif()

function(_zt_font_file var path package)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: run scripts/install-deps.sh (${package})")
  endif()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

_zt_font_file(ZT_FONT_SANS /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf fonts-noto-core)
_zt_font_file(ZT_FONT_MONO /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf fonts-dejavu-core)
# Face 0 of the collection is the Japanese one.
_zt_font_file(ZT_FONT_CJK /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc fonts-noto-cjk)
_zt_font_file(ZT_FONT_SYMBOLS /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf fonts-symbola)
_zt_font_file(ZT_FONT_ICON_SOURCE /usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf
  fonts-fork-awesome)

set(ZT_FONT_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/make_fonts.py)
set(ZT_FONT_DIR ${PROJECT_BINARY_DIR}/fonts)
set(ZT_FONT_ICONS ${ZT_FONT_DIR}/ZentropeIcons.ttf)
set(ZT_FONT_FIXTURE ${ZT_FONT_DIR}/ZentropeFixture.ttf)
add_custom_command(OUTPUT ${ZT_FONT_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZT_FONT_DIR}
  COMMAND ${ZT_FONT_PYTHON} ${ZT_FONT_SCRIPT} icons ${ZT_FONT_ICON_SOURCE} ${ZT_FONT_ICONS}
  DEPENDS ${ZT_FONT_SCRIPT} ${ZT_FONT_ICON_SOURCE}
  COMMENT "Generating the icon font")
add_custom_command(OUTPUT ${ZT_FONT_FIXTURE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZT_FONT_DIR}
  COMMAND ${ZT_FONT_PYTHON} ${ZT_FONT_SCRIPT} fixture ${ZT_FONT_FIXTURE}
  DEPENDS ${ZT_FONT_SCRIPT}
  COMMENT "Generating the test font")
# Targets that embed or load the generated fonts depend on this.
add_custom_target(zt_generated_fonts DEPENDS ${ZT_FONT_ICONS} ${ZT_FONT_FIXTURE})
