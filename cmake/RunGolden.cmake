# Runs trelvo-headless with a script and compares what it prints with the checked-in expected text.
# The script's first line may carry the runner's options: "# args: --console sim:treadmill".
# Set UPDATE_GOLDEN=1 in the environment to rewrite the expected text instead.
file(STRINGS "${SCRIPT}" first LIMIT_COUNT 1)
set(args "")
if(first MATCHES "^# args: (.*)$")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
# From the source folder, so a script names its files as tests/headless/<file>.
get_filename_component(sourceDir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
execute_process(COMMAND "${HEADLESS}" ${args} "${SCRIPT}" WORKING_DIRECTORY "${sourceDir}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "trelvo-headless exited with ${rc}\n${out}\n${err}")
endif()
if("$ENV{UPDATE_GOLDEN}" STREQUAL "1")
  file(WRITE "${EXPECTED}" "${out}")
  return()
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
  get_filename_component(name "${SCRIPT}" NAME_WE)
  set(actual "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual")
  file(WRITE "${actual}" "${out}")
  execute_process(COMMAND diff -u "${EXPECTED}" "${actual}" OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${diff}")
endif()
