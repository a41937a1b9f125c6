// Memory the program has freed, given back to the system where much of it
// is freed at once: a report worker ended.
#pragma once

// Gives back to the system the free memory the allocator holds in every
// thread's heap, in whole pages. A few milliseconds when hundreds of
// megabytes lie free, so for the places that free in bulk, not for every
// free.
void PLATFORM_ReturnFreeMemory(void);
