/*
 * Counts allocations by how they enter the process, in three atomic tallies that only grow while
 * the counting flag is set. The C allocation functions and operator new are defined here, so every
 * caller reaches them. Each one notes the call and passes it straight to glibc's __libc_
 * functions, so an operator new counts once as C++ and never again as C. Start zeroes the tallies
 * before raising the flag, and Stop lowers it before reading them.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace alloc {
namespace {

std::atomic<bool> counting{false};
std::atomic<long> cppCount{0};
std::atomic<long> sdlCount{0};
std::atomic<long> cCount{0};

void Note(std::atomic<long>& count)
{
    if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

void* NewOrThrow(std::size_t size, std::size_t alignment)
{
    Note(cppCount);
    // A zero-byte request becomes one byte, so each new still gets its own non-null pointer.
    if (size == 0) size = 1;
    // Alignment 0, from the plain forms, and any alignment up to max_align_t go to __libc_malloc;
    // only larger alignments need __libc_memalign.
    void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* NewOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return NewOrThrow(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void Start()
{
    cppCount = 0;
    sdlCount = 0;
    cCount = 0;
    // Raising the flag last keeps a call made during the zeroing from being counted.
    counting = true;
}

void NoteSdl()
{
    Note(sdlCount);
}

Tally Stop()
{
    counting = false;
    return {cppCount.load(), sdlCount.load(), cCount.load()};
}

}  // namespace alloc

extern "C" {

void* malloc(std::size_t size)
{
    alloc::Note(alloc::cCount);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    alloc::Note(alloc::cCount);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    alloc::Note(alloc::cCount);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    alloc::Note(alloc::cCount);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    // Going through the counting memalign records this call once, as C.
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    // Alignments that are too small or not a power of two, such as 24, are refused before memalign
    // runs, so they are not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return alloc::NewOrThrow(size, 0); }
void* operator new[](std::size_t size) { return alloc::NewOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return alloc::NewOrThrow(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return alloc::NewOrThrow(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return alloc::NewOrNull(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return alloc::NewOrNull(size, 0); }
