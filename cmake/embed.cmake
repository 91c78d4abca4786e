# embed_file(<target> <symbol> <file>): links the bytes of <file> into <target>
# as `const unsigned char <symbol>[]` with size `<symbol>_size`, declared in the
# generated header "embedded/<symbol>.hpp". The assembler's .incbin does the
# copying, so nothing is converted to source text; OBJECT_DEPENDS rebuilds the
# object when the file changes.
function(embed_file target symbol file)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/embedded)
  file(MAKE_DIRECTORY ${out_dir})
  set(asm ${out_dir}/${symbol}.S)
  file(WRITE ${asm}.in
"    .section .rodata
    .global ${symbol}
    .global ${symbol}_size
    .balign 64
${symbol}:
    .incbin \"${file}\"
${symbol}_end:
    .byte 0
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${asm}.in ${asm} COPYONLY)
  file(WRITE ${out_dir}/${symbol}.hpp.in
"#pragma once
#include <cstddef>
#include <span>
extern \"C\" const unsigned char ${symbol}[];
extern \"C\" const std::size_t ${symbol}_size;
inline std::span<const unsigned char> ${symbol}_bytes() { return {${symbol}, ${symbol}_size}; }
")
  configure_file(${out_dir}/${symbol}.hpp.in ${out_dir}/${symbol}.hpp COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file} LANGUAGE ASM)
  target_sources(${target} PRIVATE ${asm})
endfunction()
