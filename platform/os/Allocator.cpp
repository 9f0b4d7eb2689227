#include "Allocator.h"

#include <malloc.h>

void KeepLargeBlocksForReuse()
{
#if defined(__GLIBC__)
    // Setting the mapping threshold also stops the allocator from raising it by itself.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
