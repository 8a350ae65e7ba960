# The seven page files the program serves. Pages have no build step of their
# own; the build only writes the two build settings below into them, so the
# page files in src/ run unchanged in the page tests (with the default values)
# and the copies in ${TAVIMOR_PAGES_DIR} are the ones to embed.
#
#   TAVIMOR_PAGES_DIR   folder of the served copies
#   TAVIMOR_PAGE_FILES  the seven served copies, in that folder
#   tavimor_pages       target that writes them; embedding depends on it

set(DEFAULT_UPLOAD_URL "https://upload.example.invalid/upload" CACHE STRING
    "Built-in upload endpoint of the pages (an HTTPS address ending in /upload)")
set(SERVICE_PROJECT_DIR "~/tavimor-upload-service" CACHE STRING
    "Folder of the upload service's project (holds wrangler.toml); used in the copied server commands")

set(TAVIMOR_PAGE_NAMES index.html main.js styles.css overlay.html overlay.js editor.html editor.js)
set(TAVIMOR_PAGES_DIR ${PROJECT_BINARY_DIR}/pages)
set(TAVIMOR_PAGE_FILES "")

# Rewritten only when a value changes, so the copies follow a changed setting.
set(_settings_stamp ${PROJECT_BINARY_DIR}/page_settings.txt)
file(CONFIGURE OUTPUT ${_settings_stamp}
     CONTENT "DEFAULT_UPLOAD_URL=${DEFAULT_UPLOAD_URL}\nSERVICE_PROJECT_DIR=${SERVICE_PROJECT_DIR}\n")

foreach(name IN LISTS TAVIMOR_PAGE_NAMES)
  set(_out ${TAVIMOR_PAGES_DIR}/${name})
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND}
            -DIN=${PROJECT_SOURCE_DIR}/src/${name} -DOUT=${_out}
            -DDEFAULT_UPLOAD_URL=${DEFAULT_UPLOAD_URL}
            -DSERVICE_PROJECT_DIR=${SERVICE_PROJECT_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/write_page.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/src/${name} ${PROJECT_SOURCE_DIR}/cmake/write_page.cmake
            ${_settings_stamp}
    COMMENT "Writing page ${name}"
    VERBATIM)
  list(APPEND TAVIMOR_PAGE_FILES ${_out})
endforeach()
add_custom_target(tavimor_pages DEPENDS ${TAVIMOR_PAGE_FILES})

if(TAVIMOR_TESTS)
  # The served copy carries the configured values, escaped for a script string.
  add_test(NAME page_settings_written
           COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/src -DWORK=${PROJECT_BINARY_DIR}/page_settings_test
                   -DSCRIPT=${PROJECT_SOURCE_DIR}/cmake/write_page.cmake
                   -P ${PROJECT_SOURCE_DIR}/cmake/test_write_page.cmake)
endif()
