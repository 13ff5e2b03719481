/*
 * Counts the calling thread's heap allocations by standing in front of the allocator. Under the
 * address or thread sanitizer a hook reports each allocation; otherwise the C allocation functions
 * are defined here, add one and forward to glibc. Both ways raise the same thread-local counter,
 * which threadAllocationCount() reads.
 */
#include "AllocationCounter.h"

#include <cstddef>

namespace
{
// One counter per thread, so no locking is needed and other threads' allocations do not show.
thread_local long long allocationsOnThisThread = 0;
inline void countAllocation() { ++allocationsOnThisThread; }
} // namespace

long long testsupport::threadAllocationCount()
{
    return allocationsOnThisThread;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// From the sanitizer runtime's allocator interface (gcc ships the runtime but not the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace
{
void onMalloc(const volatile void*, size_t) { countAllocation(); }
void onFree(const volatile void*) {}

struct HookInstaller
{
    // Runs during static initialisation; allocations made before it are not counted.
    HookInstaller() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }
} hookInstaller;
} // namespace

#else

// glibc's own entry points, which the wrappers below forward to.
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    // Counts as one allocation, even where the block is resized in place.
    countAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    countAllocation();
    void* pointer = __libc_memalign(alignment, size);
    // Reports failure by return value and leaves *result untouched.
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free(void* pointer)
{
    __libc_free(pointer);
}
}

#endif
