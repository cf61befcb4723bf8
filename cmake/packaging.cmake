# The Debian package, built by CPack from a configured build tree:
#   cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
include(CPack)
