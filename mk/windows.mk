# Windows, cross-built here with MinGW-w64 (cmake/mingw-w64-x86_64.cmake);
# not part of `make test`, CI runs `make test-windows` on its own:
#   windows       dist/honopiriemura-windows.zip: the game as one .exe with
#                 its pictures, how to play, and the libraries' licences;
#   test-windows  builds everything for Windows (build-windows) and runs
#                 all its tests there under wine: the game's, the kit's on
#                 SDL's dummy driver, the reliability tests, and the window
#                 tests on the Windows game in Xvfb (label window).
# SDL2, libpng and GoogleTest for Windows are built once from Debian's
# sources into a cache (scripts/build-windows-deps).
WINDOWS_BUILD ?= build-windows
WINDOWS_DIST ?= dist
WINDOWS_ARCHIVE ?= $(WINDOWS_DIST)/honopiriemura-windows.zip
WINDOWS_DEPS = cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libgtest-dev \
  dpkg-dev xz-utils debian-archive-keyring wine wine64 zip xvfb xdotool python3-xlib imagemagick

.PHONY: windows-deps windows-build windows test-windows clean-windows

windows-deps:
	@scripts/install-deps $(WINDOWS_DEPS)

# A build folder whose libraries were found in another folder (from before
# they were built anew) is configured afresh: CMake would keep linking those,
# and a newer build of the libraries removes their folder.
windows-build: windows-deps
	@prefix=$$(scripts/build-windows-deps) && \
	  fresh= && \
	  if [ "$$(sed -n 's/^HONO_LIBRARIES_FOUND_IN:INTERNAL=//p' $(WINDOWS_BUILD)/CMakeCache.txt 2> /dev/null)" != "$$prefix" ]; then \
	    fresh=--fresh; fi && \
	  cmake $$fresh -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_PREFIX_PATH="$$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows: windows-build
	scripts/package-windows $(WINDOWS_BUILD) $(WINDOWS_ARCHIVE)

# The wine prefix is made once, before the tests start.
test-windows: windows-build
	scripts/wine-run $(WINDOWS_BUILD)/wine
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

# `make clean` takes the Windows build and the archive's folder too. The
# dependency cache stays: it is built once and takes minutes to build again.
clean: clean-windows
clean-windows:
	rm -rf $(WINDOWS_BUILD) $(WINDOWS_DIST)
	@echo 'kept: the Windows dependency cache, in $$HONO_WINDOWS_DEPS_CACHE (by default ~/.cache/honopiriemura-windows-deps)'
