# The Debian package of this build: `cpack -G DEB` in the build folder (or the
# `package` target) packs what the install rules install, under /usr. The
# package carries the build's own settings, so a deployer's -D settings give
# a package of their variant; its version is OSTREL_VERSION without the "v"
# (OSTREL_DEBIAN_VERSION, OstrelInstall.cmake).
set(CPACK_PACKAGE_NAME ostrel-kdl-write)
set(CPACK_PACKAGE_VERSION "${OSTREL_DEBIAN_VERSION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_PACKAGE_MAINTAINER}")
# The synopsis is the deployer's; the extended description says what the
# program is, whoever builds it.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt _extended_description)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${OSTREL_PACKAGE_DESCRIPTION}\n${_extended_description}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The architecture is left to CPack, which asks dpkg on the machine that
# builds the package. Runtime dependencies come from the libraries the
# binaries link (dpkg-shlibdeps), so they follow the build's link settings.
# libcurl is opened only when a request is sent (dlopen), which shlibdeps
# cannot see: its package is named here, and CPack adds the computed ones.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${OSTREL_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Checks at packaging time what CPack would only warn about.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)

include(CPack)
