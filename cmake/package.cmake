# make package: a Debian package of what cmake/install.cmake installs, under
# /usr. Its dependencies are those dpkg-shlibdeps finds in the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pktconv)
set(CPACK_PACKAGE_VENDOR "the pktconv authors")
set(CPACK_PACKAGE_CONTACT "the pktconv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converter and reader for the message packets of an old MS-DOS network")
set(CPACK_PACKAGE_DESCRIPTION
    "pktconv appends the messages of an old packet (.PTO, .DTO) to a new\n\
packet (.PLP, .PLD); pktdump lists, shows, checks and verifies both kinds.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the pktconv authors")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
