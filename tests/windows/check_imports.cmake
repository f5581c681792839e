# Fails unless PROGRAM is a Windows GUI program that imports DLLs of Windows
# itself alone: no C++ runtime, no SDL, libpng or zlib DLL.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=game.exe -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)

set(system_dlls
  ADVAPI32 GDI32 IMM32 KERNEL32 MSVCRT OLE32 OLEAUT32 SETUPAPI SHELL32 USER32 VERSION WINMM)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()

if(NOT dump MATCHES "\nSubsystem[ \t]+0*2[ \t]")
  message(FATAL_ERROR "${PROGRAM} is not a Windows GUI program")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(unexpected)
set(names)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: *([^ \r]+)\\.[dD][lL][lL].*$" "\\1" name "${line}")
  string(TOUPPER "${name}" name)
  list(APPEND names ${name})
  if(NOT name IN_LIST system_dlls)
    list(APPEND unexpected ${name})
  endif()
endforeach()

if(NOT "KERNEL32" IN_LIST names)
  message(FATAL_ERROR "no imports read from ${PROGRAM}:\n${imports}")
endif()
if(unexpected)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that Windows does not have: ${unexpected}")
endif()
message(STATUS "imports: ${names}")
