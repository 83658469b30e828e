# cmake -DNATIVE=pktconv -DCROSS=pktconv.exe -DNATIVE_DUMP=pktdump
#       -DCROSS_DUMP=pktdump.exe -DEMULATOR=a|b -DEXAMPLES=dir -DWORK=dir
#       -P compare_sample.cmake
# Converts the sample packet with the native pktconv and with the cross-built
# one (run through the emulator, e.g. wine), each in a folder of its own with
# the relative arguments SAMPLE and NEW, and fails unless the two new packets
# (.PLP, .PLD) and the two runs' console lines are the same bytes. Then each
# build's pktdump lists and shows its new packet (as text, and with --raw),
# and the outputs, redirected to files, must be the same bytes too.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})

foreach(side native cross)
  file(MAKE_DIRECTORY ${WORK}/${side})
  file(COPY ${EXAMPLES}/SAMPLE.PTO ${EXAMPLES}/SAMPLE.DTO DESTINATION ${WORK}/${side})
endforeach()

execute_process(COMMAND ${NATIVE} SAMPLE NEW
  WORKING_DIRECTORY ${WORK}/native RESULT_VARIABLE native_status
  OUTPUT_VARIABLE native_out ERROR_VARIABLE native_err)
execute_process(COMMAND ${EMULATOR} ${CROSS} SAMPLE NEW
  WORKING_DIRECTORY ${WORK}/cross RESULT_VARIABLE cross_status
  OUTPUT_VARIABLE cross_out ERROR_VARIABLE cross_err)
if(NOT native_status EQUAL 0 OR NOT cross_status EQUAL 0)
  message(FATAL_ERROR "exit statuses: native ${native_status}, cross ${cross_status}\n"
                      "native: ${native_out}${native_err}\ncross: ${cross_out}${cross_err}")
endif()

foreach(ext PLP PLD)
  file(SHA256 ${WORK}/native/NEW.${ext} native_sum)
  file(SHA256 ${WORK}/cross/NEW.${ext} cross_sum)
  file(SIZE ${WORK}/native/NEW.${ext} size)
  if(NOT native_sum STREQUAL cross_sum)
    message(FATAL_ERROR "NEW.${ext} differs between the native and the cross build")
  endif()
  if(size EQUAL 0)
    message(FATAL_ERROR "NEW.${ext} is empty")
  endif()
  message(STATUS "NEW.${ext}: ${size} bytes, the same in both builds")
endforeach()

# The console: the same running count after the two "Opening" lines (whose
# base paths differ in form), and nothing on standard output.
string(FIND "${native_err}" "\n" native_last REVERSE)
string(FIND "${cross_err}" "\n" cross_last REVERSE)
string(SUBSTRING "${native_err}" ${native_last} -1 native_counts)
string(SUBSTRING "${cross_err}" ${cross_last} -1 cross_counts)
if(native_counts STREQUAL "\n" OR NOT native_counts STREQUAL cross_counts
   OR NOT cross_out STREQUAL "")
  message(FATAL_ERROR "console differs: native [${native_err}] cross [${cross_err}]")
endif()

# pktdump's output of the new packet, each build on its own.
foreach(command "list" "show" "--raw;show")
  string(REPLACE ";" " " name "${command}")
  string(REGEX REPLACE "^--" "" file "${name}")
  string(REPLACE " " "_" file "${file}")
  execute_process(COMMAND ${NATIVE_DUMP} ${command} NEW
    WORKING_DIRECTORY ${WORK}/native RESULT_VARIABLE native_status
    OUTPUT_FILE ${WORK}/native/${file}.out ERROR_VARIABLE native_err)
  execute_process(COMMAND ${EMULATOR} ${CROSS_DUMP} ${command} NEW
    WORKING_DIRECTORY ${WORK}/cross RESULT_VARIABLE cross_status
    OUTPUT_FILE ${WORK}/cross/${file}.out ERROR_VARIABLE cross_err)
  if(NOT native_status EQUAL 0 OR NOT cross_status EQUAL 0)
    message(FATAL_ERROR "pktdump ${name}: exit statuses: native ${native_status}, "
                        "cross ${cross_status}\nnative: ${native_err}\ncross: ${cross_err}")
  endif()
  file(SHA256 ${WORK}/native/${file}.out native_sum)
  file(SHA256 ${WORK}/cross/${file}.out cross_sum)
  file(SIZE ${WORK}/native/${file}.out size)
  if(NOT native_sum STREQUAL cross_sum OR size EQUAL 0)
    message(FATAL_ERROR "pktdump ${name}: the output differs between the native and the "
                        "cross build (${WORK}/native/${file}.out, ${WORK}/cross/${file}.out)")
  endif()
  message(STATUS "pktdump ${name}: ${size} bytes, the same in both builds")
endforeach()
