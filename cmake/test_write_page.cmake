# Writes the editor page with unusual settings and checks the copy.
file(MAKE_DIRECTORY "${WORK}")
set(url [[https://up.test/a"b\c/upload]])
execute_process(
  COMMAND ${CMAKE_COMMAND} -DIN=${SRC}/editor.js -DOUT=${WORK}/editor.js
          "-DDEFAULT_UPLOAD_URL=${url}" -DSERVICE_PROJECT_DIR=/srv/x
          -P ${SCRIPT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "write_page failed: ${rc}")
endif()
file(READ "${SRC}/editor.js" before)
file(READ "${WORK}/editor.js" after)
string(FIND "${after}" [[const DEFAULT_UPLOAD_URL = "https://up.test/a\"b\\c/upload";]] at)
if(at EQUAL -1)
  message(FATAL_ERROR "configured endpoint not written into editor.js")
endif()
string(REGEX REPLACE "const DEFAULT_UPLOAD_URL = [^\n]*" "" before "${before}")
string(REGEX REPLACE "const DEFAULT_UPLOAD_URL = [^\n]*" "" after "${after}")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "editor.js changed beyond the settings line")
endif()
