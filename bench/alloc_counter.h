// Counts heap allocations while switched on. Linking alloc_counter.cpp into a
// program replaces malloc, calloc, realloc, the aligned allocators and
// operator new for the whole process, shared libraries included; each counts
// the call and hands it on to the C library's own allocator.
#pragma once

#include <cstddef>

namespace alloc {

// Allocations by where they came in: operator new (the game, the platform
// layer and the C++ library are the process's only C++ code), SDL's own
// SDL_malloc family (once RouteSdlAllocations has run), and every other C
// caller of malloc (the video driver's libraries, libpng, zlib, libc itself).
struct Tally {
    long cpp = 0;
    long sdl = 0;
    long c = 0;
};

// Zeroes the tally and starts counting.
void Start();
// Stops counting and returns what was counted since Start.
Tally Stop();

// Counts one of SDL's own allocations; for the hooks RouteSdlAllocations
// installs.
void NoteSdl();

// Routes SDL's own allocations through counters of their own; call it before
// SDL_Init. False if SDL refused.
bool RouteSdlAllocations();

}  // namespace alloc

// glibc's allocator under its own names: what every counting function hands
// the call on to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}
