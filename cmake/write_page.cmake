# cmake -DIN=page -DOUT=copy -DDEFAULT_UPLOAD_URL=... -DSERVICE_PROJECT_DIR=... -P write_page.cmake
# Copies one page file and writes each build setting over the line that
# declares it:   const NAME = "...";  (single quotes are read too)
file(READ "${IN}" text)
foreach(name DEFAULT_UPLOAD_URL SERVICE_PROJECT_DIR)
  string(REGEX MATCH "const ${name} = [\"'][^\"'\n]*[\"'];" line "${text}")
  if(line)
    set(value "${${name}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "${line}" "const ${name} = \"${value}\";" text "${text}")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
