# What `cmake --install` (make install) puts under the prefix: the two
# programs, their manual pages, the licence as a machine-readable copyright
# file, and the bash completions of both programs.
include(GNUInstallDirs)
install(TARGETS pktconv pktdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES completion/pktconv completion/pktdump
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# A stripped install (make install, the package) drops what Debian's own
# packaging drops besides the symbols: the compilers' .comment section,
# which the linked C++ runtime brings too. CMake's strip command takes no
# arguments, hence a script of ours around the real one.
if(CMAKE_STRIP AND NOT WIN32)
  set(PKT_STRIP ${CMAKE_BINARY_DIR}/pkt-strip)
  file(CONFIGURE OUTPUT ${PKT_STRIP} @ONLY CONTENT
       "#!/bin/sh\nexec '@CMAKE_STRIP@' --remove-section=.comment --remove-section=.note \"$@\"\n")
  file(CHMOD ${PKT_STRIP} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${PKT_STRIP})
endif()

# pkt_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian compresses
# documentation: best compression, no name nor time in the header, so it is
# the same bytes at every build. Made when configuring, and again whenever
# SOURCE changes (configure_file makes CMake watch it).
find_program(PKT_GZIP gzip)
function(pkt_gzip source output)
  configure_file(${source} ${output}.in COPYONLY)
  execute_process(COMMAND ${PKT_GZIP} -9n -c ${output}.in OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
endfunction()

# The manual pages compressed, as man reads them and Debian installs them;
# as they are where there is no gzip.
foreach(page pktconv.1 pktdump.1)
  if(PKT_GZIP)
    pkt_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# LICENSE as a copyright file in Debian's machine-readable form: its
# copyright line, then its text, each line indented, an empty one a dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holders ${CMAKE_MATCH_1})
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/doc/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @holders@
License: Expat
 @licence@
")
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
