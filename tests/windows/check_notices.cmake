# Fails unless every library the game's link took code from has its notice
# in LICENCES, the folder scripts/package-windows ships as licences/.
#   cmake -DMAP=honopiriemura.map -DBUILD_DIR=build-windows -DPREFIX=deps
#         -DLICENCES=deps/share/licences -P check_notices.cmake
# MAP is the linker's map file of the game; what it names inside BUILD_DIR
# is the game's own code. The libraries built into PREFIX
# (scripts/build-windows-deps) are known by their file names; every other
# file by the Debian package that holds it. Each line "notice: FILE" of the
# output names a notice the link needs.
cmake_minimum_required(VERSION 3.20)

# Library file in PREFIX = the notices it needs, separated by commas.
set(built_notices
  "libSDL2.a=SDL2-LICENSE.txt,SDL2-debian-copyright.txt"
  "libpng.a=libpng-LICENSE.txt,libpng-debian-copyright.txt"
  "libpng16.a=libpng-LICENSE.txt,libpng-debian-copyright.txt")
# Debian package = the notices its files need. The MinGW-w64 package's
# copyright file covers all it holds: the start-up code, the C runtime and
# mingwex, winpthreads (libpthread.a) and the import libraries. GCC's own
# runtime (libgcc, libgcc_eh, libstdc++, crtbegin.o and crtend.o) is under
# the GCC Runtime Library Exception, which asks for no notice.
set(package_notices
  "mingw-w64-x86-64-dev=mingw-w64-debian-copyright.txt"
  "libz-mingw-w64-dev=zlib-debian-copyright.txt"
  "gcc-mingw-w64-x86-64-posix="
  "g++-mingw-w64-x86-64-posix=")

foreach(variable MAP BUILD_DIR PREFIX LICENCES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "${MAP} is missing: build the game first")
endif()

# The files the link took code from: the archives it took members of (the
# map begins with a list of them, each member as "ARCHIVE(MEMBER)" at the
# start of a line, up to ld's heading "Discarded input sections"), and the
# object files it loaded whole.
file(READ "${MAP}" map)
string(FIND "${map}" "\nDiscarded input sections" end)
string(SUBSTRING "${map}" 0 ${end} members)
string(REGEX MATCHALL "\n[^ \t\n(][^\n(]*\\(" archives "${members}")
string(REGEX MATCHALL "\nLOAD [^\n]+" objects "${map}")
list(FILTER objects INCLUDE REGEX "\\.o(bj)?$")
set(parts)
foreach(file IN LISTS archives objects)
  string(REGEX REPLACE "^\n(LOAD )?" "" file "${file}")
  string(REGEX REPLACE "\\($" "" file "${file}")
  string(STRIP "${file}" file)
  cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${BUILD_DIR}" NORMALIZE)
  list(APPEND parts "${file}")
endforeach()
list(REMOVE_DUPLICATES parts)
if(NOT parts)
  message(FATAL_ERROR "no linked files read from ${MAP}")
endif()

# Sets OUT to the notices TABLE gives for NAME, or to "none" if it has no
# entry for NAME.
function(notices_of table name out)
  set(${out} none PARENT_SCOPE)
  foreach(entry IN LISTS ${table})
    string(FIND "${entry}" "${name}=" at)
    if(at EQUAL 0)
      string(REGEX REPLACE "^[^=]*=" "" notices "${entry}")
      set(${out} "${notices}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

cmake_path(ABSOLUTE_PATH BUILD_DIR NORMALIZE)
cmake_path(ABSOLUTE_PATH PREFIX NORMALIZE)
set(missing)
set(needed)
set(from_packages)
# Adds the notices TABLE gives for KEY (separated by commas) to those FILE
# needs, or FILE to those missing a notice where TABLE has no entry for
# KEY; WHERE says where FILE comes from.
macro(take_notices file table key where)
  notices_of(${table} "${key}" file_notices)
  if(file_notices STREQUAL "none")
    list(APPEND missing "${file} (${where}): no notice known")
  else()
    string(REPLACE "," ";" file_notices "${file_notices}")
    if(file_notices)
      message(STATUS "${file}: ${file_notices}")
    else()
      message(STATUS "${file}: needs no notice")
    endif()
    list(APPEND needed ${file_notices})
  endif()
endmacro()
foreach(part IN LISTS parts)
  cmake_path(IS_PREFIX BUILD_DIR "${part}" own)
  cmake_path(IS_PREFIX PREFIX "${part}" built)
  if(own)
    continue()
  elseif(built)
    cmake_path(GET part FILENAME name)
    take_notices("${part}" built_notices "${name}" "built into ${PREFIX}")
  else()
    list(APPEND from_packages "${part}")
  endif()
endforeach()

if(from_packages)
  # One question for all: "PACKAGE[, PACKAGE...]: FILE" a line, and an
  # error line for each file no package holds.
  execute_process(COMMAND dpkg-query -S ${from_packages}
    OUTPUT_VARIABLE owners ERROR_VARIABLE owner_errors RESULT_VARIABLE status)
  string(REPLACE "\n" ";" owners "${owners}")
  foreach(part IN LISTS from_packages)
    set(package)
    foreach(owner IN LISTS owners)
      if(owner MATCHES "^([^:, ]+)(, [^:]+)?: (.+)$" AND CMAKE_MATCH_3 STREQUAL part)
        set(package "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(NOT package)
      list(APPEND missing "${part}: no Debian package holds it")
      continue()
    endif()
    take_notices("${part}" package_notices "${package}" "package ${package}")
  endforeach()
endif()

list(REMOVE_DUPLICATES needed)
foreach(notice IN LISTS needed)
  message(STATUS "notice: ${notice}")
  if(NOT EXISTS "${LICENCES}/${notice}")
    list(APPEND missing "${notice} is not in ${LICENCES}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the game links code whose notice does not ship with it:\n  ${missing}")
endif()
