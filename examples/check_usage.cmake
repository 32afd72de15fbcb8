# Runs one example host with --help and with an option it does not know:
#     cmake -DPROGRAM=path -DNAME=name [-DEMULATOR=runner] -P check_usage.cmake
# The first must print the usage and end with status 0, the second must name the fault and end with status 2.

execute_process(COMMAND ${EMULATOR} ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: ${NAME} ")
  message(FATAL_ERROR "--help gave status ${status} and:\n${out}${err}")
endif()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} --no-such-option RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "^${NAME}: unknown or repeated option --no-such-option\nusage: ${NAME} ")
  message(FATAL_ERROR "an unknown option gave status ${status} and:\n${out}${err}")
endif()
