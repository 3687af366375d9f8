# zt_embed(<target> <symbol> <file>): links the bytes of <file> into <target> with .incbin and
# declares them in "<symbol>.h" as v::embedded::<symbol> (a pointer and a size).
function(zt_embed target symbol file)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(_asm ${_dir}/${symbol}.S)
  set(_hdr ${_dir}/${symbol}.h)
  file(MAKE_DIRECTORY ${_dir})
  file(WRITE ${_asm}.in
"    .section .rodata
    .global zt_embedded_${symbol}
    .global zt_embedded_${symbol}_end
    .balign 16
zt_embedded_${symbol}:
    .incbin \"${file}\"
zt_embedded_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${_asm}.in ${_asm} COPYONLY)
  file(WRITE ${_hdr}.in
"#pragma once
#include <cstddef>
extern \"C\" const unsigned char zt_embedded_${symbol}[];
extern \"C\" const unsigned char zt_embedded_${symbol}_end[];
namespace v::embedded {
inline const unsigned char* ${symbol}() { return zt_embedded_${symbol}; }
inline size_t ${symbol}_size() { return static_cast<size_t>(zt_embedded_${symbol}_end - zt_embedded_${symbol}); }
}
")
  configure_file(${_hdr}.in ${_hdr} COPYONLY)
  enable_language(ASM)
  set_source_files_properties(${_asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${_asm})
  target_include_directories(${target} PUBLIC ${_dir})
endfunction()
