# The Windows build, native or cross-built with MinGW-w64 (the toolchain
# file cmake/mingw-w64-x86_64.cmake; make windows, make test-windows).
#
# SDL2, libpng and zlib come through their CMake packages, not pkg-config:
# SDL2's sdl2.pc would bring -Dmain=SDL_main and SDL2main, and the program's
# entry is the game's own WinMain.

# windows.h without its rarely used parts and without min and max macros;
# SDL leaves main alone.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX SDL_MAIN_HANDLED)

if(MINGW)
  # Every program is linked statically, so the game is one .exe that needs
  # the DLLs of Windows alone, and each test runs wherever it is copied.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

# CMake keeps the libraries it found in its cache: a build configured with
# one libraries' folder keeps linking from it when CMAKE_PREFIX_PATH names
# another (a newer build of them). Such a build is configured afresh
# (cmake --fresh, as make windows-build does).
if(DEFINED CACHE{HONO_LIBRARIES_FOUND_IN} AND NOT HONO_LIBRARIES_FOUND_IN STREQUAL "${CMAKE_PREFIX_PATH}")
  message(FATAL_ERROR "the libraries were found in ${HONO_LIBRARIES_FOUND_IN}, not in CMAKE_PREFIX_PATH "
    "(${CMAKE_PREFIX_PATH}): configure with cmake --fresh")
endif()
find_package(SDL2 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
set(HONO_LIBRARIES_FOUND_IN "${CMAKE_PREFIX_PATH}" CACHE INTERNAL "where the cached libraries were found")
if(TARGET SDL2::SDL2-static)
  set(windows_kit_libraries SDL2::SDL2-static PNG::PNG)
else()
  set(windows_kit_libraries SDL2::SDL2 PNG::PNG)
endif()

if(CMAKE_CROSSCOMPILING)
  # The tests run under wine, in a wine prefix of the build's own.
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
  endif()
  # Test programs are asked for their tests when ctest runs, not when they
  # are built, so a build needs no wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# The game's program: a GUI program (no console window) whose entry is the
# game's WinMain.
function(windows_game_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MINGW)
    # WinMain is in the game library, which the linker has passed by the
    # time the start-up code asks for it: ask for it first.
    target_link_options(${target} PRIVATE -Wl,--undefined=WinMain)
    # The linker's map names every archive member and object file the
    # program is made of; a test checks that each library among them has
    # its notice in the package.
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    target_link_options(${target} PRIVATE -Wl,-Map=${map})
    set_target_properties(${target} PROPERTIES HONO_LINK_MAP ${map})
  endif()
endfunction()
