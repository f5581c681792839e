# check_notices.cmake must fail, naming the cause, when a notice the game
# needs is missing from the licences, and when the link takes code from a
# file it knows no notice for. It runs on the game's real map and licences
# first (which must pass), then on broken copies of them:
#   cmake -DMAP=... -DBUILD_DIR=... -DPREFIX=... -DLICENCES=... -DSCRATCH=dir
#         -P notices_missing_test.cmake
cmake_minimum_required(VERSION 3.20)

set(check ${CMAKE_CURRENT_LIST_DIR}/check_notices.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# Runs the check on MAP_FILE and LICENCE_FOLDER; sets STATUS and OUTPUT.
function(run_check map_file licence_folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${map_file} -DBUILD_DIR=${BUILD_DIR}
      -DPREFIX=${PREFIX} -DLICENCES=${licence_folder} -P ${check}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(status "${status}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${MAP}" "${LICENCES}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check fails on the game as it is:\n${output}")
endif()
string(REGEX MATCHALL "-- notice: [^\n]+" needed "${output}")
list(TRANSFORM needed REPLACE "^-- notice: " "")
if(NOT needed)
  message(FATAL_ERROR "the check names no notice the game needs:\n${output}")
endif()

set(failures)
# Each notice in turn missing from a copy of the licences.
file(GLOB licence_files "${LICENCES}/*")
foreach(notice IN LISTS needed)
  set(folder "${SCRATCH}/without-${notice}")
  file(MAKE_DIRECTORY "${folder}")
  foreach(licence IN LISTS licence_files)
    get_filename_component(name "${licence}" NAME)
    if(NOT name STREQUAL notice)
      file(COPY "${licence}" DESTINATION "${folder}")
    endif()
  endforeach()
  run_check("${MAP}" "${folder}")
  string(FIND "${output}" "${notice} is not in" named)
  if(status EQUAL 0 OR named EQUAL -1)
    list(APPEND failures "without ${notice}: status ${status}\n${output}")
  endif()
endforeach()

# A map that names one more archive member: of a package the check knows
# no notice for, and of no package at all.
# dpkg-query's own program is of a package (dpkg) that has no place in the
# game; a library put into the MinGW tree by hand is of none.
file(READ "${MAP}" map)
find_program(dpkg_query dpkg-query REQUIRED)
file(REAL_PATH "${dpkg_query}" dpkg_query)
set(by_hand /usr/x86_64-w64-mingw32/lib/libput-by-hand.a)
# file to add | what the check must say
set(extra_cases
  "${dpkg_query}|${dpkg_query} (package dpkg): no notice known"
  "${by_hand}|${by_hand}: no Debian package holds it")
foreach(extra_case IN LISTS extra_cases)
  string(REPLACE "|" ";" extra_case "${extra_case}")
  list(GET extra_case 0 extra)
  list(GET extra_case 1 wanted)
  string(REPLACE "\nDiscarded input sections" "\n${extra}(extra.o)  (extra_symbol)\nDiscarded input sections"
    extra_map "${map}")
  file(WRITE "${SCRATCH}/extra.map" "${extra_map}")
  run_check("${SCRATCH}/extra.map" "${LICENCES}")
  string(FIND "${output}" "${wanted}" named)
  if(status EQUAL 0 OR named EQUAL -1)
    list(APPEND failures "with ${extra} linked: status ${status}, wanted \"${wanted}\"\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "the check let these through:\n${failures}")
endif()
list(LENGTH needed count)
message(STATUS "the check failed without each of the ${count} notices and with each unknown file")
