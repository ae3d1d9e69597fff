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

# BusyBox, the static build of Debian's busybox-static, gives the pipe shell a POSIX shell and
# command set. Its digest names the folder it is extracted to and is checked after extraction;
# the build reconfigures when the file changes so the two never disagree.
set(CORVANE_BUSYBOX_SOURCE /bin/busybox CACHE FILEPATH "The static BusyBox the program carries")
if(EXISTS ${CORVANE_BUSYBOX_SOURCE})
  file(SHA256 ${CORVANE_BUSYBOX_SOURCE} CORVANE_BUSYBOX_SHA256)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_BUSYBOX_SOURCE})
  corvane_embed(corvane_assets corvane_busybox ${CORVANE_BUSYBOX_SOURCE} GZIP)
else()
  message(WARNING "${CORVANE_BUSYBOX_SOURCE} is missing: the build carries no BusyBox")
  set(CORVANE_BUSYBOX_SHA256 "")
  file(WRITE ${CORVANE_EMBED_DIR}/no-busybox "")
  corvane_embed(corvane_assets corvane_busybox ${CORVANE_EMBED_DIR}/no-busybox)
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/assets/embedded.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS CORVANE_BUSYBOX_SHA256="${CORVANE_BUSYBOX_SHA256}")
