# Files the program carries inside corvane_assets. Each becomes a pair of symbols, <name> and
# <name>_end, bracketing its bytes; the assembler's .incbin keeps multi-megabyte blobs out of
# the C++ compiler. With GZIP the bytes are gzip-compressed at build time.
enable_language(ASM)

set(CORVANE_EMBED_DIR ${CMAKE_CURRENT_BINARY_DIR}/embedded)

function(corvane_embed target name input)
  cmake_parse_arguments(EMBED "GZIP" "" "" ${ARGN})
  set(data ${input})
  if(EMBED_GZIP)
    set(data ${CORVANE_EMBED_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${data}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_EMBED_DIR}
      COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${input} ${data}
      DEPENDS ${input}
      COMMENT "Compressing ${name}"
      VERBATIM)
  endif()
  set(asm ${CORVANE_EMBED_DIR}/${name}.S)
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT [=[
  .section .rodata.@name@,"a"
  .balign 16
  .global @name@
@name@:
  .incbin "@data@"
  .global @name@_end
@name@_end:
  .section .note.GNU-stack,"",%progbits
]=])
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${data})
  target_sources(${target} PRIVATE ${asm})
endfunction()

set(CORVANE_FONT_DIR /usr/share/fonts/truetype CACHE PATH "Where Debian's font packages install")
corvane_embed(corvane_assets corvane_font_regular
  ${CORVANE_FONT_DIR}/jetbrains-mono/JetBrainsMono-Regular.ttf GZIP)
corvane_embed(corvane_assets corvane_font_bold
  ${CORVANE_FONT_DIR}/jetbrains-mono/JetBrainsMono-Bold.ttf GZIP)
corvane_embed(corvane_assets corvane_font_italic
  ${CORVANE_FONT_DIR}/jetbrains-mono/JetBrainsMono-Italic.ttf GZIP)
corvane_embed(corvane_assets corvane_font_cjk ${CORVANE_FONT_DIR}/wqy/wqy-microhei.ttc GZIP)

# The logo is our own artwork, drawn by a program of ours at build time.
add_executable(corvane_draw_logo ${PROJECT_SOURCE_DIR}/assets/logo/draw_logo.cpp)
target_link_libraries(corvane_draw_logo PRIVATE PkgConfig::STB)
add_custom_command(OUTPUT ${CORVANE_EMBED_DIR}/logo.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_EMBED_DIR}
  COMMAND corvane_draw_logo ${CORVANE_EMBED_DIR}/logo.png
  DEPENDS corvane_draw_logo
  COMMENT "Drawing the logo"
  VERBATIM)
corvane_embed(corvane_assets corvane_logo_png ${CORVANE_EMBED_DIR}/logo.png)
