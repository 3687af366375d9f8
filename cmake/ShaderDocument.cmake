# zt_shader_document(<target> <symbol> <manifest>): builds the compressed shader document described by
# <manifest> (GLSL named by "file" attributes is compiled to SPIR-V with glslangValidator) and links it
# into <target> as v::embedded::<symbol> (see zt_embed).
find_program(ZT_GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZT_SHADER_DOCUMENT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ShaderDocument.py)

function(zt_shader_document target symbol manifest)
  get_filename_component(_manifest ${manifest} ABSOLUTE)
  get_filename_component(_base ${_manifest} DIRECTORY)
  # The GLSL files the manifest names; a changed manifest reconfigures so this list stays true.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_manifest})
  file(READ ${_manifest} _text)
  string(REGEX MATCHALL "[ \t\r\n]file=[\"'][^\"']+[\"']" _attributes "${_text}")
  set(_sources)
  foreach(_attribute IN LISTS _attributes)
    string(REGEX REPLACE "[ \t\r\n]file=[\"']([^\"']+)[\"']" "\\1" _name "${_attribute}")
    list(APPEND _sources ${_base}/${_name})
  endforeach()
  list(REMOVE_DUPLICATES _sources)

  set(_output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.xml.z)
  add_custom_command(
    OUTPUT ${_output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND ${Python3_EXECUTABLE} ${ZT_SHADER_DOCUMENT_SCRIPT} --validator ${ZT_GLSLANG_VALIDATOR}
            --manifest ${_manifest} --output ${_output}
    DEPENDS ${_manifest} ${_sources} ${ZT_SHADER_DOCUMENT_SCRIPT}
    COMMENT "Shader document ${symbol}"
    VERBATIM)
  # Listed as a source so the document is built before the target's objects that embed it.
  target_sources(${target} PRIVATE ${_output})
  zt_embed(${target} ${symbol} ${_output})
endfunction()
