# SPDX-License-Identifier: MIT
# Writes the EXEC and UTIL sets of the installed distribution set (run by
# cmake --install, see CMakeLists.txt): a script per program that runs the
# installed program.
#   cmake -DMKLZH=... -DDIST_TIME=... -DTEMPLATE=... -DWORK=... -DPREFIX=... -DBINDIR=... -P installed_set.cmake
# The programs are installed in BINDIR, under PREFIX unless it is absolute;
# DIST_TIME is the members' time ("" for the files' own).
if(NOT IS_ABSOLUTE "${BINDIR}")
  set(BINDIR "${PREFIX}/${BINDIR}")
endif()
get_filename_component(BINDIR "${BINDIR}" ABSOLUTE)
if(BINDIR MATCHES "'")
  message(FATAL_ERROR "The programs' directory may not hold a quote: ${BINDIR}")
endif()
file(REMOVE_RECURSE "${WORK}")
foreach(pair bcon:bcon lineward:lineward mkbbs:brindle-mkbbs bcon-text:bcon-text)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 WRAPPED_MEMBER)
  list(GET pair 1 program)
  set(WRAPPED_PROGRAM "${BINDIR}/${program}")
  configure_file("${TEMPLATE}" "${WORK}/wrappers/${WRAPPED_MEMBER}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(mklzh "${MKLZH}")
if(DIST_TIME MATCHES "^[0-9]+$")
  list(APPEND mklzh --mtime "${DIST_TIME}")
endif()
set(w "${WORK}/wrappers")
foreach(set "EXEC;bcon;lineward" "UTIL;mkbbs;bcon-text")
  list(POP_FRONT set name)
  set(members "")
  foreach(member ${set})
    list(APPEND members "${member}=${w}/${member}")
  endforeach()
  execute_process(COMMAND ${mklzh} "${WORK}/${name}.LZH" ${members} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mklzh could not write ${WORK}/${name}.LZH")
  endif()
endforeach()
