# The Debian package, built by CPack from a configured and built tree:
#   cmake --build <build> --target deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessal)
set(CPACK_PACKAGE_VERSION ${TESSAL_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small serial-port terminal")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessal is a serial terminal in one small window. Pick one of the ports
found at start-up (COM1 to COM9, each standing for a device such as
/dev/ttyS0 or a USB serial adapter), connect at 9600 baud with 8 data bits,
no parity and one stop bit, type a message and send it. Whatever the device
sends appears in the window, polled five times a second, without a byte
lost; the list is made without opening any device, so it never resets a
development board.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessal developers <developers@tessal.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from what the binary links, as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The archive's time stamps: cpack takes them from SOURCE_DATE_EPOCH, which
# this sets when the caller has not.
set(reproducible_config ${CMAKE_BINARY_DIR}/CPackReproducible.cmake)
file(WRITE ${reproducible_config}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "    set(ENV{SOURCE_DATE_EPOCH} ${TESSAL_SOURCE_DATE_EPOCH})\n"
     "endif()\n")
# A cross build's package is of the architecture it was built for (the
# toolchain file names it), and dpkg-shlibdeps reads the binary with that
# architecture's tools and finds its libraries in that architecture's
# folders and package records.
if(TESSAL_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TESSAL_DEB_ARCH})
    file(APPEND ${reproducible_config} "set(ENV{DEB_HOST_ARCH} ${TESSAL_DEB_ARCH})\n")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${reproducible_config})
# The staged folders, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/staged_folder_modes.cmake)
# And the package's own members, whose modes CPack takes from the umask.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.cmake)
include(CPack)
add_custom_target(deb
    COMMAND ${CMAKE_CPACK_COMMAND} --config CPackConfig.cmake -G DEB
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Building the Debian package"
    VERBATIM)
add_dependencies(deb tessal tessal_docs)
