// SDL's own allocations, counted apart from the rest.
#include "alloc_counter.h"

#include <SDL.h>

namespace alloc {
namespace {

// Each allocating hook calls NoteSdl first, then passes the request unchanged to glibc's __libc_
// entry point instead of malloc itself.
void* SdlMalloc(std::size_t size)
{
    NoteSdl();
    return __libc_malloc(size);
}

void* SdlCalloc(std::size_t count, std::size_t size)
{
    NoteSdl();
    return __libc_calloc(count, size);
}

void* SdlRealloc(void* pointer, std::size_t size)
{
    NoteSdl();
    return __libc_realloc(pointer, size);
}

// Frees are passed on without a note.
void SdlFree(void* pointer)
{
    __libc_free(pointer);
}

}  // namespace

bool RouteSdlAllocations()
{
    // True only when SDL accepts all four hooks.
    return SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree) == 0;
}

}  // namespace alloc
