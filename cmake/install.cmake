# What `cmake --install` (make install) puts under the prefix: the two
# programs, their manual pages and the bash completion of pktdump.
include(GNUInstallDirs)
install(TARGETS pktconv pktdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/pktconv.1 man/pktdump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/pktdump
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
