# The bash completions of pktdump and pktconv, tried by bash in a scratch
# directory.
if(PKT_BUILD_TESTS AND NOT WIN32)
  add_test(NAME Completion.PktdumpOffersCommandsOptionsAndPackets
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/pktdump_completion_test.sh
            ${PROJECT_SOURCE_DIR}/completion/pktdump)
  add_test(NAME Completion.PktconvOffersOldThenNewPacketsAndDirectories
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/pktconv_completion_test.sh
            ${PROJECT_SOURCE_DIR}/completion/pktconv)
endif()
