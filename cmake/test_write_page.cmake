# Writes the two pages that carry build settings with unusual values and
# checks that only the settings lines changed.
file(MAKE_DIRECTORY "${WORK}")
set(url [[https://up.test/a"b\c/upload]])
set(dir [[/srv/up "svc"]])
foreach(page editor.js main.js)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DIN=${SRC}/${page} -DOUT=${WORK}/${page}
            "-DDEFAULT_UPLOAD_URL=${url}" "-DSERVICE_PROJECT_DIR=${dir}"
            -P ${SCRIPT}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "write_page failed for ${page}: ${rc}")
  endif()
  file(READ "${SRC}/${page}" before)
  file(READ "${WORK}/${page}" after)
  string(FIND "${after}" [[const DEFAULT_UPLOAD_URL = "https://up.test/a\"b\\c/upload";]] at)
  if(at EQUAL -1)
    message(FATAL_ERROR "configured endpoint not written into ${page}")
  endif()
  if(page STREQUAL "main.js")
    string(FIND "${after}" [[const SERVICE_PROJECT_DIR = "/srv/up \"svc\"";]] at)
    if(at EQUAL -1)
      message(FATAL_ERROR "configured project folder not written into ${page}")
    endif()
  endif()
  foreach(text before after)
    string(REGEX REPLACE "const (DEFAULT_UPLOAD_URL|SERVICE_PROJECT_DIR) = [^\n]*" "" ${text} "${${text}}")
  endforeach()
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "${page} changed beyond the settings lines")
  endif()
endforeach()
