# make package: a Debian package of what cmake/install.cmake installs, under
# /usr, stripped, with the Debian changelog that a package must carry. Its
# dependencies are those dpkg-shlibdeps finds in the programs. Lintian
# (lintian -I -E --pedantic) finds nothing to say of it; .ci/run checks so.
set(PKT_PACKAGE_MAINTAINER "the pktconv authors <pktconv@pktconv.invalid>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(PKT_PACKAGE_REVISION 1 CACHE STRING "Debian revision of the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pktconv)
set(CPACK_PACKAGE_VENDOR "the pktconv authors")
set(CPACK_PACKAGE_CONTACT ${PKT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converter and reader for the message packets of an old MS-DOS network")
set(CPACK_PACKAGE_DESCRIPTION
    "pktconv appends the messages of an old packet (.PTO, .DTO) to a new\n\
packet (.PLP, .PLD). pktdump lists, shows, checks and verifies both kinds,\n\
exports their messages to mbox, Maildir, an SQLite archive or a static\n\
website, searches that archive and counts messages, authors and\n\
conversations.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PKT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PKT_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The changelog of the package's one version, dated when the build was
# configured (or at SOURCE_DATE_EPOCH, for a reproducible build). Only the
# package installs it: it speaks of the Debian revision.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian)
file(CONFIGURE OUTPUT ${changelog} @ONLY CONTENT
"pktconv (@PROJECT_VERSION@-@PKT_PACKAGE_REVISION@) unstable; urgency=medium

  * Packaged from the pktconv sources by make package.

 -- @PKT_PACKAGE_MAINTAINER@  @changelog_date@
")
if(PKT_GZIP)
  pkt_gzip(${changelog} ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
# What lintian would say that does not apply: the package is made outside
# Debian's archive, so it closes no bug asking for it; and "ment" is the end
# of "fragment", a piece of a message that the optimiser stores as an
# immediate value.
file(WRITE ${CMAKE_BINARY_DIR}/doc/lintian-overrides
"pktconv: initial-upload-closes-no-bugs [usr/share/doc/pktconv/changelog.Debian.gz:1]
pktconv: spelling-error-in-binary ment meant [usr/bin/pktdump]
")
install(FILES ${CMAKE_BINARY_DIR}/doc/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME}
        COMPONENT debian EXCLUDE_FROM_ALL)
# The package takes the programs' files (the unnamed component) and the
# changelog.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
