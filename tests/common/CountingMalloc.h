// Replaces glibc's malloc family in the program whose one source file
// includes this header: every call first reports its caller to
// CountAllocation, which that program defines, then goes on to glibc's own
// allocator. A sanitizer build has its own allocator in their place, and so
// does a build on another C library (Windows), whose entry points these are
// not: there nothing is replaced and TARVEX_COUNTS_ALLOCATIONS is 0.
#pragma once

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__GLIBC__)
#define TARVEX_COUNTS_ALLOCATIONS 0
#else
#define TARVEX_COUNTS_ALLOCATIONS 1
#endif

// Called on the allocating thread, from inside the allocator: it must not
// allocate itself.
void CountAllocation (void* caller);

#if TARVEX_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    CountAllocation (__builtin_return_address (0));
    return __libc_malloc (n);
}

void* calloc (size_t n, size_t size)
{
    CountAllocation (__builtin_return_address (0));
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t n)
{
    CountAllocation (__builtin_return_address (0));
    return __libc_realloc (p, n);
}

void* memalign (size_t alignment, size_t n)
{
    CountAllocation (__builtin_return_address (0));
    return __libc_memalign (alignment, n);
}

void* aligned_alloc (size_t alignment, size_t n)
{
    CountAllocation (__builtin_return_address (0));
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, size_t alignment, size_t n)
{
    CountAllocation (__builtin_return_address (0));
    *out = __libc_memalign (alignment, n);
    return *out != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    __libc_free (p);
}
}
#endif
