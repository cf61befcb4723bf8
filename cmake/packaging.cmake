# The Debian package, built by CPack from a configured build tree:
#   cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small serial-port terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "small serial-port terminal
 Tessal opens one of the serial ports COM1 ... COM16 at 9600 baud, 8 data
 bits, no parity and one stop bit, sends the messages typed into it and
 shows whatever the device sends back.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessal developers <developers@tessal.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from what the binary links, as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
