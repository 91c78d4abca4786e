# Installation (cmake --install) and the Debian package (cpack -G DEB); the
# per-user bundle for other distributions is made by scripts/bundle.
include(GNUInstallDirs)
install(TARGETS the-tarnwick-overlay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/the-tarnwick-overlay.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/the-tarnwick-overlay.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/the-tarnwick-overlay.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The AppStream entry for software centres; its screenshots and home page sit
# on the web origin. scripts/bundle takes the same file from the build.
set(OVERLAY_METAINFO ${CMAKE_BINARY_DIR}/example.tarnwick.overlay.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/the-tarnwick-overlay.metainfo.xml.in ${OVERLAY_METAINFO} @ONLY)
install(FILES ${OVERLAY_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME the-tarnwick-overlay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tarnwick Overlay maintainers <overlay@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion overlay for The Isle with live data from the Tarnwick service")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime libraries are found from the executable's own links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GLFW opens libGL at run time, so shlibdeps cannot see it; nor can it see
# what the window on a Wayland-only session loads at run time: SDL2 and the
# plugin with which libdecor draws the window's frame.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libsdl2-2.0-0, libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
