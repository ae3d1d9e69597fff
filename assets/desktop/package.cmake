# `cpack` in a build folder makes a Debian package of what `cmake --install` puts in place. Its
# dependencies are read from the shared libraries the program links.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/version.h version_line
     REGEX "kVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" CORVANE_VERSION "${version_line}")
if(NOT CORVANE_VERSION)
  message(FATAL_ERROR "no version found in src/app/version.h")
endif()

set(CORVANE_PACKAGE_MAINTAINER "Corvane maintainers <maintainers@corvane.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${CORVANE_VERSION})
set(CPACK_PACKAGE_CONTACT ${CORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SSH terminals, remote files and transfers in one workspace")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Corvane keeps saved hosts with their secrets encrypted and opens each one in a workspace
tab as an SSH terminal, with the remote files beside it over SFTP, a transfer queue, editor
tabs for remote files, local terminals and port forwards. The interface is in Simplified
Chinese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens the system's OpenGL library when the window is made, so no linked library names it;
# the libraries read from the program are added to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
# The desktop's question box and link opener; the program falls back to its own box without
# the first, and cannot open links without the second.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package made from a Debug build carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
include(CPack)
