// The allocator keeps what the program frees for its next allocations: the
// top of its heaps up to a threshold that grows with the largest block freed
// (tens of megabytes), and free blocks between live ones for good. Giving it
// back where memory is freed in bulk keeps every other allocation as cheap
// as the allocator makes it.
#include "platform/FreeMemory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void PLATFORM_ReturnFreeMemory(void)
{
#if defined(__GLIBC__)
    // Every arena, the worker threads' included: their free blocks in whole
    // pages, and the top of the main heap.
    malloc_trim(0);
#endif
}
