# What a desktop needs to list, start and hand links to the program: the desktop entry, the
# AppStream metainfo and the icon in the sizes of the hicolor theme, drawn from the logo.
include(GNUInstallDirs)

set(CORVANE_DESKTOP_ID dev.corvane.Corvane)
set(CORVANE_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CORVANE_ICON_SIZES 16 24 32 48 64 128 256 512)
set(icon_dir ${CMAKE_BINARY_DIR}/icons)

add_executable(corvane_scale_icon ${CORVANE_DESKTOP_DIR}/scale_icon.cpp)
target_link_libraries(corvane_scale_icon PRIVATE PkgConfig::STB)

set(icon_pngs)
foreach(size ${CORVANE_ICON_SIZES})
  list(APPEND icon_pngs ${icon_dir}/${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND corvane_draw_logo ${icon_dir}/logo.png
  COMMAND corvane_scale_icon ${icon_dir}/logo.png ${icon_dir} ${CORVANE_ICON_SIZES}
  DEPENDS corvane_draw_logo corvane_scale_icon
  COMMENT "Drawing the icon sizes"
  VERBATIM)
add_custom_target(corvane_icons ALL DEPENDS ${icon_pngs})

install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CORVANE_DESKTOP_DIR}/${CORVANE_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CORVANE_DESKTOP_DIR}/${CORVANE_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${CORVANE_ICON_SIZES})
  install(FILES ${icon_dir}/${size}.png RENAME corvane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CORVANE_DESKTOP_DIR}/corvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
