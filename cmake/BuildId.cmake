# Writes OUTPUT with the commit that SOURCE_DIR is checked out at (40 hexadecimal digits;
# zeros outside a git checkout). The file is rewritten only when the commit changed, so
# that a build of the same commit compiles nothing again.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT id MATCHES "^[0-9a-f]+$")
  set(id "0000000000000000000000000000000000000000")
endif()
string(LENGTH "${id}" length)
if(NOT length EQUAL 40)
  set(id "0000000000000000000000000000000000000000")
endif()
set(content "#pragma once\n// The commit this program was built from.\n#define ZORVANE_BUILD_ID \"${id}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
