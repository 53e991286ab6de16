# Writes the manual page of one built program from its own --help:
#   cmake -DHELP2MAN=<help2man> -DPROGRAM=<program> -DVERSION=<version>
#         -DINCLUDE=<name>.h2m -DOUT=<dir>/<name>.1.gz -P write_manual.cmake
# help2man reads the help text and adds the include file's sections (name,
# synopsis, description, environment, files, see also); the page is compressed as
# Debian installs manual pages (gzip -9n: no name, no time stamp).
#
# The program runs as write_completions.cmake runs it: a clean environment and
# a scratch home inside the build folder.
foreach(var HELP2MAN PROGRAM VERSION INCLUDE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_manual.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
set(home "${dir}/home-${name}")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(env env -i "HOME=${home}" "PATH=$ENV{PATH}" LC_ALL=C.UTF-8)
foreach(var LD_LIBRARY_PATH SOURCE_DATE_EPOCH)
  if(DEFINED ENV{${var}})
    list(APPEND env "${var}=$ENV{${var}}")
  endif()
endforeach()

string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
execute_process(COMMAND ${env} "${HELP2MAN}" --no-info --section=1 "--version-string=${VERSION}"
                        "--include=${INCLUDE}" "--output=${page}.new" "${PROGRAM}"
  WORKING_DIRECTORY "${home}"
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 120)
file(REMOVE_RECURSE "${home}")
if(NOT status EQUAL 0)
  file(REMOVE "${page}.new")
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${status}): ${err}")
endif()
# The help's own NAME: and USAGE: paragraphs say again what the page's NAME
# and SYNOPSIS (from the include file) say; the rest of the help stays.
file(READ "${page}.new" roff)
string(REGEX REPLACE "\\.SS \"(NAME|USAGE):\"\n\\.IP\n[^\n]*\n" "" roff "${roff}")
file(WRITE "${page}" "${roff}")
file(REMOVE "${page}.new")
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${page} failed (${status})")
endif()
